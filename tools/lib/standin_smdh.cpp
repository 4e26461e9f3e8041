#include "lib/standin_smdh.h"

#include <algorithm>
#include <cmath>
#include <string_view>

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

rgbPixel mix(rgbPixel a, rgbPixel b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  rgbPixel out;
  for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(a[c] + (b[c] - a[c]) * t + 0.5);
  return out;
}

// The placeholder emblem at a point of the unit square (0..1 both ways):
// a dusk-blue tile with a pale inner border, an amber ring open to the
// right and a cream dot at its centre.
rgbPixel emblem(double u, double v) {
  rgbPixel colour = mix({36, 42, 92}, {92, 58, 122}, (u + v) / 2);
  double border = std::min({u, 1 - u, v, 1 - v});
  if (border > 0.045 && border < 0.07) colour = mix(colour, {200, 190, 235}, 0.55);
  double dx = u - 0.5, dy = v - 0.5;
  double r = std::sqrt(dx * dx + dy * dy);
  // Only +, *, / and sqrt (all correctly rounded), so the bytes are the
  // same with any maths library. The opening is the wedge |dy| < 0.9 dx.
  bool opening = dx > 0 && std::abs(dy) < 0.9 * dx;
  if (r > 0.23 && r < 0.34 && !opening) {
    colour = mix({250, 190, 80}, {226, 112, 52}, (v - 0.16) / 0.68);
  }
  if (r < 0.1) colour = {250, 238, 206};
  // A small diamond in the ring's opening.
  if (std::abs(u - 0.76) + std::abs(dy) < 0.06) colour = {250, 238, 206};
  return colour;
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

  // Drawn at four times the large icon's size and averaged down, so the
  // curves come out smooth at both sizes.
  constexpr int64_t kSide = 192;
  image big = newImage(kSide, kSide);
  for (int64_t y = 0; y < kSide; ++y) {
    for (int64_t x = 0; x < kSide; ++x) {
      big.set(x, y, emblem((static_cast<double>(x) + 0.5) / kSide, (static_cast<double>(y) + 0.5) / kSide));
    }
  }
  image largeIcon = shrink(big, 4);
  image smallIcon = shrink(largeIcon, 2);
  return smdhWithIcon(smdh, largeIcon, smallIcon);
}

}  // namespace corvane
