#include "lib/demo_icon.h"

#include <algorithm>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace corvane {
namespace {

// The picture, one character a pixel: '.' is transparent, a hexadecimal
// digit is a palette index.
//   1 navy outline   2 dark teal rim   3-5 teal fill, dark to light
//   6 cream vane     7 gold vane       8 brown vane edge
//   9 quill          a white rachis    b gold ring
constexpr std::array<const char*, 32> kArt = {
    "............11111111............",
    ".........111bbbbbbbb111.........",
    ".......11bbb22222222bbb11.......",
    "......11bb225555554422bb11......",
    ".....1bb2255555554444422bb1.....",
    "....1bb255555555477774442bb1....",
    "...1bb25555555777666667742bb1...",
    "..11b2555555776666666aaa442b11..",
    "..1b255555576666666aaaa84442b1..",
    ".1bb25555576666666aaa7784442bb1.",
    ".1b2555557666666aaa7778444432b1.",
    ".1b255557766666aa777784444332b1.",
    "1b255555766666aa77777844433332b1",
    "1b25555576666aa777778444333332b1",
    "1b2555576666aa7777784443333332b1",
    "1b2555476666a77777884433333332b1",
    "1b255447666aa74778844333333332b1",
    "1b25444766aa777488443333333332b1",
    "1b24444766a7777844433333333332b1",
    "1b2444476aa7788444333333333332b1",
    ".1b244447a7784444333333333332b1.",
    ".1b24444798444443333333333332b1.",
    ".1bb244499444443333333333332bb1.",
    "..1b244494444433333333333332b1..",
    "..11b2449444433333333333332b11..",
    "...1bb29944433333333333332bb1...",
    "....1bb994433333333333332bb1....",
    ".....1bb2233333333333322bb1.....",
    "......11bb223333333322bb11......",
    ".......11bbb22222222bbb11.......",
    ".........111bbbbbbbb111.........",
    "............11111111............",
};

// Entry 0 is never shown (index 0 is transparent); 12 to 15 are unused.
constexpr std::array<uint16_t, 16> kPalette = {
    0x0000,
    0x2083,  // navy (24, 34, 64)
    0x3944,  // dark teal (32, 84, 112)
    0x45C6,  // deep teal (48, 112, 136)
    0x5248,  // teal (64, 144, 160)
    0x5ECC,  // light teal (96, 176, 184)
    0x6FDF,  // cream (248, 240, 216)
    0x4B5D,  // gold (232, 208, 144)
    0x2637,  // brown (184, 136, 72)
    0x150D,  // dark brown (104, 64, 40)
    0x7FFF,  // white
    0x26BB,  // ring gold (216, 168, 72)
    0x0000, 0x0000, 0x0000, 0x0000,
};

int paletteIndex(char c) {
  if (c == '.') return 0;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  std::abort();  // a typing error in the picture above
}

}  // namespace

Bytes demoIconBitmap() {
  Bytes bitmap(512);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      int index = paletteIndex(kArt[y][x]);
      size_t at = static_cast<size_t>(((y / 8) * 4 + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2);
      bitmap[at] = static_cast<uint8_t>(bitmap[at] | (x % 2 == 0 ? index : index << 4));
    }
  }
  return bitmap;
}

Bytes demoIconPalette() {
  Bytes palette(32);
  for (size_t i = 0; i < kPalette.size(); ++i) putLe16(palette, 2 * i, kPalette[i]);
  return palette;
}

dsIconArt demoIconArt() {
  dsIconArt icon;
  const Bytes bitmap = demoIconBitmap();
  const Bytes palette = demoIconPalette();
  std::copy_n(bitmap.begin(), icon.bitmap.size(), icon.bitmap.begin());
  std::copy_n(palette.begin(), icon.palette.size(), icon.palette.begin());
  return icon;
}

}  // namespace corvane
