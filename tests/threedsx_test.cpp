#include "threedsx/threedsx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/dsrom.h"
#include "lib/writers.h"

namespace corvane {
namespace {


constexpr size_t kSmdhSize = 14016;

// A 3DSX template: the extended header, placeholder program bytes, and an
// SMDH of `smdhSize` bytes at its end.
Bytes makeTemplate(size_t programSize, size_t smdhSize) {
  Bytes t = placeholderBytes(5, 0x2C + programSize);
  t.insert(t.end(), smdhSize, 0xAA);
  const uint32_t smdhOffset = static_cast<uint32_t>(0x2C + programSize);
  t[0] = '3', t[1] = 'D', t[2] = 'S', t[3] = 'X';        // magic
  putLe16(t, 0x04, 0x2C);                                // header size, with the extended header
  putLe16(t, 0x06, 0x0C);                                // relocation header size
  putLe32(t, 0x08, 0);                                   // format version and flags
  putLe32(t, 0x0C, static_cast<uint32_t>(programSize));  // code segment size
  putLe32(t, 0x20, smdhOffset);                          // SMDH offset
  putLe32(t, 0x24, static_cast<uint32_t>(smdhSize));     // SMDH size
  putLe32(t, 0x28, 0x12345678);                          // a stale RomFS offset
  return t;
}

TEST(ThreeDSX, RefusesBadTemplatesBeforeWriting) {
  const Bytes good = makeTemplate(100, kSmdhSize);
  auto patched = [&](uint64_t off, uint32_t v, int width) {
    Bytes t = good;
    width == 2 ? putLe16(t, off, static_cast<uint16_t>(v)) : putLe32(t, off, v);
    return t;
  };
  Bytes trailing = good;
  trailing.insert(trailing.end(), 16, 0x55);  // a RomFS appended earlier
  Bytes magic = good;
  magic[3] = 'Y';
  Bytes overlapping(4 + kSmdhSize, 0);
  putBytes(overlapping, 0, asBytes("3DSX"));
  putLe16(overlapping, 0x04, 0x2C);                                  // header size
  putLe32(overlapping, 0x20, 4);                                     // SMDH offset
  putLe32(overlapping, 0x24, static_cast<uint32_t>(kSmdhSize));      // SMDH size
  Bytes longHeader = makeTemplate(0, kSmdhSize);  // the SMDH right after 44 bytes
  putLe16(longHeader, 0x04, 0x30);                // of a header declared as 48
  struct Case {
    const char* name;
    Bytes tmpl;
    size_t smdhSize;
    const char* wantError;
  };
  const Case kCases[] = {
      {"43 bytes", Bytes(good.begin(), good.begin() + 43), kSmdhSize,
       "template 3DSX has no extended header"},
      {"other letters", magic, kSmdhSize, "template 3DSX has no extended header"},
      {"header size 32", patched(0x04, 32, 2), kSmdhSize, "template 3DSX has no extended header"},
      {"header size 43", patched(0x04, 43, 2), kSmdhSize, "template 3DSX has no extended header"},
      {"bytes after the SMDH", trailing, kSmdhSize, "template 3DSX does not end with its SMDH"},
      {"new SMDH of another length", good, kSmdhSize - 16,
       "template 3DSX does not end with its SMDH"},
      {"SMDH size field differs", patched(0x24, kSmdhSize + 1, 4), kSmdhSize,
       "template 3DSX does not end with its SMDH"},
      {"SMDH offset past the end", patched(0x20, 0xFFFFFFFF, 4), kSmdhSize,
       "template 3DSX does not end with its SMDH"},
      // Found by fuzzing: the SMDH ended the file but began at offset 4,
      // and the output lost its magic.
      {"SMDH at offset 4", overlapping, kSmdhSize, "template 3DSX has its SMDH inside its header"},
      {"SMDH before the declared header's end", longHeader, kSmdhSize,
       "template 3DSX has its SMDH inside its header"},
  };
  pieces romfs;
  romfs.add(Bytes{1, 2, 3});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recordingWriter w;
    const Bytes smdh(c.smdhSize, 0x11);
    EXPECT_EQ(write3DSX(w, c.tmpl, romfs, smdh).message(), c.wantError);
    EXPECT_EQ(w.writes(), 0);
  }
}

TEST(ThreeDSX, PatchesACopyAndAppendsTheRomFS) {
  const Bytes tmpl = makeTemplate(1000, kSmdhSize);
  const Bytes before = tmpl;
  const Bytes smdh = placeholderBytes(9, kSmdhSize);
  const Bytes meta = placeholderBytes(2, 37);
  pieces romfs;
  romfs.add(meta);
  romfs.zero(11);
  romfs.add(meta);

  recordingWriter w;
  ASSERT_FALSE(write3DSX(w, tmpl, romfs, smdh));

  const size_t smdhOffset = 0x2C + 1000;
  ASSERT_EQ(w.bytes.size(), tmpl.size() + 37 + 11 + 37);
  // Apart from the RomFS offset and the SMDH, the template's bytes.
  Bytes wantHead = tmpl;
  putLe32(wantHead, 0x28, static_cast<uint32_t>(tmpl.size()));
  std::copy(smdh.begin(), smdh.end(), wantHead.begin() + smdhOffset);
  EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + tmpl.size()), wantHead);
  EXPECT_EQ(le32(w.bytes, 0x28), tmpl.size());
  // The level-3 image, as it is, right after the template.
  Bytes wantTail = meta;
  wantTail.insert(wantTail.end(), 11, 0);
  wantTail.insert(wantTail.end(), meta.begin(), meta.end());
  EXPECT_EQ(Bytes(w.bytes.begin() + tmpl.size(), w.bytes.end()), wantTail);
  EXPECT_EQ(tmpl, before);
}

TEST(ThreeDSX, EmptyRomFS) {
  // An odd template length: the RomFS offset needs no alignment.
  const Bytes tmpl = makeTemplate(3, 64);
  recordingWriter w;
  ASSERT_FALSE(write3DSX(w, tmpl, pieces(), Bytes(64, 0x22)));
  EXPECT_EQ(w.bytes.size(), tmpl.size());
  EXPECT_EQ(le32(w.bytes, 0x28), tmpl.size());
}

TEST(ThreeDSX, SmdhRightAfterTheHeader) {
  const Bytes tmpl = makeTemplate(0, kSmdhSize);
  recordingWriter w;
  ASSERT_FALSE(write3DSX(w, tmpl, pieces(), Bytes(kSmdhSize, 0x22)));
  EXPECT_EQ(w.bytes.size(), tmpl.size());
  EXPECT_EQ(w.bytes[0x2C], 0x22);
}

TEST(ThreeDSX, PassesTheWritersErrorOn) {
  const Bytes tmpl = makeTemplate(10, kSmdhSize);
  pieces romfs;
  romfs.add(Bytes(100, 7));
  for (int failAt : {1, 2}) {
    SCOPED_TRACE(failAt);
    recordingWriter w(failAt, 0, "no space left on the stick");
    EXPECT_EQ(write3DSX(w, tmpl, romfs, Bytes(kSmdhSize, 0)).message(),
              "no space left on the stick");
    EXPECT_EQ(w.writes(), failAt);
  }
}

}  // namespace
}  // namespace corvane
