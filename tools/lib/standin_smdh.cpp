#include "lib/standin_smdh.h"

#include <algorithm>
#include <string_view>

#include "lib/emblem.h"
#include "smdh/icon.h"

namespace corvane {
namespace {

// SMDH layout: an 8-byte header, 16 application titles of 0x200 bytes (one
// a language), the 0x30-byte settings, 8 reserved bytes, then the icons.
constexpr uint64_t kVersionAt = 0x4;
constexpr uint64_t kTitlesAt = 0x8;
constexpr uint64_t kTitleSize = 0x200;
constexpr int kTitles = 16;
constexpr uint64_t kShortAt = 0x0, kShortSize = 0x80;
constexpr uint64_t kLongAt = 0x80, kLongSize = 0x100;
constexpr uint64_t kPublisherAt = 0x180, kPublisherSize = 0x80;
constexpr uint64_t kRegionLockAt = 0x2018;
// Every region bit set: the HOME menu shows the title on any console.
constexpr uint32_t kAllRegions = 0x7FFFFFFF;
// Settings flags; bit 0 makes the title visible on the HOME menu.
constexpr uint64_t kFlagsAt = 0x2028;
constexpr uint32_t kVisible = 0x1;

// ASCII text as UTF-16LE into a zero-filled field, always leaving room for
// the terminating zero.
void putUtf16(MutableByteView smdh, uint64_t at, uint64_t size, std::string_view text) {
  uint64_t n = std::min<uint64_t>(text.size(), size / 2 - 1);
  for (uint64_t i = 0; i < n; ++i) putLe16(smdh, at + 2 * i, static_cast<uint8_t>(text[i]));
}

}  // namespace

Bytes makeStandInSmdh() {
  Bytes smdh(kSmdhSize);
  putBytes(smdh, 0, asBytes("SMDH"));
  putLe16(smdh, kVersionAt, 0);
  for (int i = 0; i < kTitles; ++i) {
    uint64_t title = kTitlesAt + static_cast<uint64_t>(i) * kTitleSize;
    putUtf16(smdh, title + kShortAt, kShortSize, "Corvane");
    putUtf16(smdh, title + kLongAt, kLongSize, "Corvane (stand-in build)");
    putUtf16(smdh, title + kPublisherAt, kPublisherSize, "Corvane project");
  }
  putLe32(smdh, kRegionLockAt, kAllRegions);
  putLe32(smdh, kFlagsAt, kVisible);

  image largeIcon = drawEmblem(48);
  image smallIcon = shrink(largeIcon, 2);
  return smdhWithIcon(smdh, largeIcon, smallIcon);
}

}  // namespace corvane
