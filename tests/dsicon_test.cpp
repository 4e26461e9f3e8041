#include "rom/dsicon.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Where the hand-made ROMs keep their icon/title block, and a ROM length
// that ends exactly with the block's palette.
constexpr uint32_t kBlock = 0x200;
constexpr uint64_t kBitmap = kBlock + 0x20;
constexpr uint64_t kPalette = kBlock + 0x220;
constexpr size_t kFitRom = kBlock + 0x240;

// A zero-filled ROM of `size` bytes whose header names a block at `block`.
Bytes romWithBlock(size_t size, uint32_t block) {
  Bytes rom(size);
  putLe32(rom, 0x68, block);  // offset of the icon/title block
  return rom;
}

int opaqueCount(const dsIconImage& icon) {
  int n = 0;
  for (const auto& row : icon.opaque)
    for (bool o : row) n += o;
  return n;
}

TEST(DsIcon, PixelToByteMapping) {
  struct Case {
    const char* name;
    int x, y;
    int byte;   // byte of the bitmap holding the pixel
    bool high;  // in its high nibble
  };
  const Case kCases[] = {
      {"first pixel", 0, 0, 0, false},   {"second pixel", 1, 0, 0, true},
      {"second tile", 8, 0, 32, false},  {"second row", 0, 1, 4, false},
      {"second tile row", 0, 8, 128, false}, {"last pixel", 31, 31, 511, true},
      {"inside a tile", 13, 10, 5 * 32 + 2 * 4 + 2, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes rom = romWithBlock(kFitRom, kBlock);
    rom[kBitmap + c.byte] = c.high ? 0x10 : 0x01;  // colour index 1 in one nibble
    putLe16(rom, kPalette + 2, 0x7FFF);             // palette entry 1: white
    Result<dsIconImage> icon = dsIcon(rom);
    ASSERT_TRUE(icon) << icon.error().message();
    dsIconImage want;
    want.rgb[c.y][c.x] = {255, 255, 255};
    want.opaque[c.y][c.x] = true;
    EXPECT_EQ(icon->opaque, want.opaque);
    EXPECT_EQ(icon->rgb, want.rgb);
  }
}

TEST(DsIcon, PaletteColours) {
  struct Case {
    const char* name;
    int index;
    uint16_t colour;
    std::array<uint8_t, 3> want;
  };
  const Case kCases[] = {
      {"white", 1, 0x7FFF, {255, 255, 255}},
      {"red in the low bits", 1, 0x001F, {255, 0, 0}},
      {"green in the middle", 1, 0x03E0, {0, 255, 0}},
      {"blue in the high bits", 1, 0x7C00, {0, 0, 255}},
      {"bit 15 ignored, still opaque", 1, 0x8000, {0, 0, 0}},
      {"value 16 is 128 + 4", 1, 0x4210, {132, 132, 132}},
      {"last entry, the ROM's last bytes", 15, 0x001F, {255, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes rom = romWithBlock(kFitRom, kBlock);
    rom[kBitmap] = static_cast<uint8_t>(c.index);   // pixel (0, 0) uses the entry
    putLe16(rom, kPalette + 2 * c.index, c.colour);  // the entry under test
    Result<dsIconImage> icon = dsIcon(rom);
    ASSERT_TRUE(icon) << icon.error().message();
    EXPECT_EQ(icon->rgb[0][0], c.want);
    EXPECT_TRUE(icon->opaque[0][0]);
    EXPECT_EQ(opaqueCount(*icon), 1);
  }
}

TEST(DsIcon, IndexZeroIsTransparentWhateverEntryZeroHolds) {
  Bytes rom = romWithBlock(kFitRom, kBlock);
  putLe16(rom, kPalette, 0x7FFF);  // palette entry 0: white, never used
  Result<dsIconImage> icon = dsIcon(rom);
  ASSERT_TRUE(icon) << icon.error().message();
  EXPECT_EQ(opaqueCount(*icon), 0);
  EXPECT_EQ(icon->rgb, dsIconImage().rgb);
}

TEST(DsIcon, NoIcon) {
  struct Case {
    const char* name;
    Bytes rom;
  };
  const Case kCases[] = {
      {"offset 0", romWithBlock(kFitRom, 0)},
      {"block one byte short", romWithBlock(kFitRom - 1, kBlock)},
      {"block beyond the ROM", romWithBlock(kFitRom, 0xFFFFFFFF)},
      {"ROM ends inside the offset word", Bytes(0x6B, 0xFF)},
      {"empty ROM", Bytes()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<dsIconImage> icon = dsIcon(c.rom);
    ASSERT_FALSE(icon);
    EXPECT_EQ(icon.error().message(), "the ROM has no DS icon");
  }
}

}  // namespace
}  // namespace corvane
