#include "rom/dsicon.h"

#include "rom/ds_layout.h"

namespace corvane {
namespace {

// The palette's end, where the titles start, is as far as the icon needs
// the block to reach.
constexpr uint64_t kIconEnd = kDsIconTitlesAt;

// A 5-bit DS colour channel spread over 0..255 so that 31 becomes 255.
uint8_t expand5(uint16_t colour, int shift) {
  int v = (colour >> shift) & 0x1F;
  return static_cast<uint8_t>(v * 8 + v / 4);
}

}  // namespace

Result<dsIconImage> dsIcon(ByteView rom) {
  if (!inRange(rom.size(), kDsIconAt, 4)) return Error("the ROM has no DS icon");
  uint64_t block = le32(rom, kDsIconAt);
  if (block == 0 || !inRange(rom.size(), block, kIconEnd)) {
    return Error("the ROM has no DS icon");
  }
  ByteView bitmap = rom.subspan(block + kDsIconBitmapAt, kDsIconPaletteAt - kDsIconBitmapAt);
  ByteView palette = rom.subspan(block + kDsIconPaletteAt, kIconEnd - kDsIconPaletteAt);

  dsIconImage icon;
  for (int y = 0; y < kDsIconSize; ++y) {
    for (int x = 0; x < kDsIconSize; ++x) {
      // Sixteen 8x8 tiles, four to a row; a tile is 8 rows of 4 bytes, the
      // left pixel of each pair in the low nibble.
      int tile = (y / 8) * 4 + x / 8;
      uint8_t packed = bitmap[tile * 32 + (y % 8) * 4 + (x % 8) / 2];
      int index = x % 2 == 0 ? packed & 0x0F : packed >> 4;
      if (index == 0) continue;  // index 0 is transparent, whatever entry 0 holds
      uint16_t colour = le16(palette, 2 * index);
      icon.rgb[y][x] = {expand5(colour, 0), expand5(colour, 5), expand5(colour, 10)};
      icon.opaque[y][x] = true;
    }
  }
  return icon;
}

}  // namespace corvane
