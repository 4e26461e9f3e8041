// render_icon: draws the 3DS icons that the builder would make, as a PNG to
// look at.
//
//   render_icon ROM OUT.png      the icons made from the ROM's DS icon
//   render_icon --standin OUT.png  the icons of the stand-in SMDH
//   render_icon --demo-rom ROM   writes a small ROM holding the demo icon
//
// The picture shows the large icon enlarged 4 times beside the small one
// enlarged 8 times, each labelled below, both read back from the SMDH bytes,
// so what it shows is what the 3DS gets (colours reduced to RGB565).
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "lib/demo_icon.h"
#include "lib/files.h"
#include "lib/png.h"
#include "lib/standin_smdh.h"
#include "rom/ds_layout.h"
#include "rom/dsicon.h"
#include "smdh/icon.h"

namespace corvane {
namespace {

constexpr int64_t kMargin = 16;
constexpr int64_t kShown = 192;  // both icons are shown 192 pixels wide
constexpr rgbPixel kBackdrop = {48, 48, 52};
constexpr rgbPixel kInk = {220, 220, 224};

// A 5x7 bitmap font, just the letters the labels use: one byte a row, the
// leftmost pixel in bit 4.
struct glyph {
  char c;
  std::array<uint8_t, 7> rows;
};
constexpr glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
};
constexpr int64_t kTextScale = 2;
constexpr int64_t kTextHeight = 7 * kTextScale;
constexpr int64_t kAdvance = 6 * kTextScale;  // a glyph and one column of space

// Draws `text` with its top left corner at (x, y). A character the font
// lacks leaves a space.
void drawText(image& dst, std::string_view text, int64_t x, int64_t y) {
  for (char c : text) {
    for (const glyph& g : kFont) {
      if (g.c != c) continue;
      for (int64_t row = 0; row < 7 * kTextScale; ++row)
        for (int64_t col = 0; col < 5 * kTextScale; ++col)
          if ((g.rows[row / kTextScale] >> (4 - col / kTextScale)) & 1) dst.set(x + col, y + row, kInk);
    }
    x += kAdvance;
  }
}

int fail(const std::string& message) {
  std::fprintf(stderr, "render_icon: %s\n", message.c_str());
  return 1;
}

// The inverse of encodeIcon: 8x8 tiles, pixels in interleaved order,
// RGB565 widened back to 8 bits by repeating the top bits.
image decodeIcon(ByteView area, int64_t side) {
  image img = newImage(side, side);
  for (int64_t y = 0; y < side; ++y) {
    for (int64_t x = 0; x < side; ++x) {
      int64_t n = 0;
      for (int i = 0; i < 3; ++i) n |= ((x >> i) & 1) << (2 * i) | ((y >> i) & 1) << (2 * i + 1);
      int64_t p = ((y / 8) * (side / 8) + x / 8) * 64 + n;
      uint16_t v = le16(area, static_cast<uint64_t>(2 * p));
      int r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
      img.set(x, y, {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                     static_cast<uint8_t>(b << 3 | b >> 2)});
    }
  }
  return img;
}

void blit(image& dst, const image& src, int64_t at, int64_t top, int64_t scale) {
  for (int64_t y = 0; y < src.h * scale; ++y)
    for (int64_t x = 0; x < src.w * scale; ++x) dst.set(at + x, top + y, src.at(x / scale, y / scale));
}

int renderSmdh(ByteView smdh, const std::string& out) {
  image large = decodeIcon(smdh.subspan(kSmdhLargeIconAt, kSmdhLargeIconSize), 48);
  image small = decodeIcon(smdh.subspan(kSmdhSmallIconAt, kSmdhSmallIconSize), 24);
  image sheet = newImage(3 * kMargin + 2 * kShown, 3 * kMargin + kShown + kTextHeight);
  for (rgbPixel& p : sheet.px) p = kBackdrop;
  blit(sheet, large, kMargin, kMargin, kShown / 48);
  blit(sheet, small, 2 * kMargin + kShown, kMargin, kShown / 24);
  drawText(sheet, "LARGE ICON 48X48", kMargin, 2 * kMargin + kShown);
  drawText(sheet, "SMALL ICON 24X24", 2 * kMargin + kShown, 2 * kMargin + kShown);
  if (Error err = saveFile(utf8Path(out), encodePng(sheet))) return fail(err.message());
  std::printf("%s\n", out.c_str());
  return 0;
}

// The smallest file that carries a DS icon: the header word that points
// at the icon/title block, and one block right after the header.
Bytes demoRom() {
  constexpr uint64_t kBlock = kDsHeaderSize;
  Bytes rom(kBlock + kDsIconBlockSize);
  putLe32(rom, kDsIconAt, kBlock);
  putLe16(rom, kBlock + kDsIconVersionAt, 0x0001);
  putBytes(rom, kBlock + kDsIconBitmapAt, demoIconBitmap());
  putBytes(rom, kBlock + kDsIconPaletteAt, demoIconPalette());
  return rom;
}

int run(int argc, char** argv) {
  if (argc != 3) {
    return fail("usage: render_icon ROM OUT.png | --standin OUT.png | --demo-rom ROM");
  }
  std::string first = argv[1], second = argv[2];
  if (first == "--standin") return renderSmdh(makeStandInSmdh(), second);
  if (first == "--demo-rom") {
    if (Error err = saveFile(utf8Path(second), demoRom())) return fail(err.message());
    return 0;
  }
  Result<Bytes> rom = loadFile(utf8Path(first));
  if (!rom) return fail(rom.error().message());
  Result<dsIconImage> ds = dsIcon(*rom);
  if (!ds) return fail(first + ": " + ds.error().message());
  iconPair icons = iconFromDS(*ds);
  return renderSmdh(smdhWithIcon(makeStandInSmdh(), icons.largeIcon, icons.smallIcon), second);
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::run(argc, argv); }
