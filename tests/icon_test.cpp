/*
 * Checks how a DS icon becomes the two icons of an SMDH, stage by stage. A DS icon is drawn at
 * three times its size over a framed gradient on a 96x96 canvas, the canvas is averaged down to
 * 48x48 and 24x24, and each result is encoded as 16-bit pixels in 8x8 tiles and copied into the
 * SMDH. Expected values are exact, so a change in rounding or pixel order shows up here.
 */
#include "smdh/icon.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// Every pixel is opaque, so none of the canvas background can show through.
dsIconImage filledIcon(rgbPixel colour) {
  dsIconImage ds;
  for (int y = 0; y < kDsIconSize; ++y) {
    for (int x = 0; x < kDsIconSize; ++x) {
      ds.rgb[y][x] = colour;
      ds.opaque[y][x] = true;
    }
  }
  return ds;
}

image filledImage(int64_t w, int64_t h, rgbPixel colour) {
  image img = newImage(w, h);
  for (rgbPixel& p : img.px) p = colour;
  return img;
}

// Gives decimal text such as "200,10,20", so a failed comparison prints the channels.
std::string show(rgbPixel p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

TEST(Icon, NewImageIsBlackAndAddressedRowByRow) {
  image img = newImage(3, 2);
  EXPECT_EQ(img.w, 3);
  EXPECT_EQ(img.h, 2);
  ASSERT_EQ(img.px.size(), 6u);
  for (rgbPixel p : img.px) EXPECT_EQ(show(p), "0,0,0");
  img.set(2, 1, {1, 2, 3});
  // Pixel (2, 1) lies at y * w + x = 1 * 3 + 2 = 5.
  EXPECT_EQ(show(img.px[5]), "1,2,3");
  EXPECT_EQ(show(img.at(2, 1)), "1,2,3");
}

TEST(Icon, BackgroundGradientAndFrame) {
  struct Case {
    int64_t x, y;
    const char* want;
  };
  // The first four points climb from 129 to 233 as the frame's darkening fades inwards; (95, 95)
  // is darker than (0, 0) because the gradient also falls towards the lower right.
  const Case kCases[] = {
      {0, 0, "129,129,139"},   {1, 1, "164,164,174"},   {2, 2, "199,199,209"},
      {3, 3, "233,233,243"},   {95, 95, "91,91,101"},
      // e = 1 and v = 180: the factor 0.15 + 0.55 lies a hair above 0.7,
      // so this is 126, where an exact 0.7 would give 125.
      {58, 94, "126,126,136"},
  };
  image canvas = iconCanvas(dsIconImage());
  ASSERT_EQ(canvas.w, 96);
  ASSERT_EQ(canvas.h, 96);
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(show(canvas.at(c.x, c.y)), c.want);
  }
}

TEST(Icon, DsPixelBecomesThreeByThreeBlock) {
  dsIconImage ds;
  ds.rgb[0][1] = {200, 10, 20};  // DS pixel (1, 0), opaque
  ds.opaque[0][1] = true;
  image canvas = iconCanvas(ds);
  for (int64_t y = 0; y < 4; ++y) {
    // DS pixel (1, 0) covers x 3 to 5 and y 0 to 2. The scan goes one pixel beyond on the left,
    // right and bottom, so a block that is too large or shifted fails.
    for (int64_t x = 2; x < 7; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      bool inside = x >= 3 && x <= 5 && y <= 2;
      if (inside) {
        EXPECT_EQ(show(canvas.at(x, y)), "200,10,20");
      } else {
        EXPECT_NE(show(canvas.at(x, y)), "200,10,20");
      }
    }
  }
}

TEST(Icon, TransparentIconShowsBackgroundAtBothSizes) {
  iconPair icons = iconFromDS(dsIconImage());
  ASSERT_EQ(icons.largeIcon.w, 48);
  ASSERT_EQ(icons.largeIcon.h, 48);
  ASSERT_EQ(icons.smallIcon.w, 24);
  ASSERT_EQ(icons.smallIcon.h, 24);
  // Each large pixel averages 2x2 canvas pixels and each small one 4x4. The small corner is
  // lighter (159 against 137) because its block reaches further in from the dark frame.
  EXPECT_EQ(show(icons.largeIcon.at(0, 0)), "137,137,147");
  EXPECT_EQ(show(icons.largeIcon.at(47, 47)), "97,97,107");
  EXPECT_EQ(show(icons.smallIcon.at(0, 0)), "159,159,169");
  EXPECT_EQ(show(icons.smallIcon.at(23, 23)), "112,112,122");
}

TEST(Icon, OpaqueWhiteIconEncodesAsAllOnes) {
  iconPair icons = iconFromDS(filledIcon({255, 255, 255}));
  Bytes large = encodeIcon(icons.largeIcon);
  Bytes small = encodeIcon(icons.smallIcon);
  // 48 * 48 pixels of two bytes make 4608, and 24 * 24 make 1152. White stays white under
  // averaging and in any pixel order, so only size and colour matter here.
  EXPECT_EQ(large, Bytes(4608, 0xFF));
  EXPECT_EQ(small, Bytes(1152, 0xFF));
}

TEST(Icon, ShrinkAveragesBlocksDroppingRemainders) {
  image img = newImage(5, 3);  // the fifth column and third row are ignored
  img.set(0, 0, {1, 0, 255});
  img.set(1, 0, {2, 0, 255});
  img.set(0, 1, {3, 0, 255});
  img.set(1, 1, {5, 0, 254});
  img.set(2, 0, {8, 8, 8});
  img.set(4, 0, {200, 200, 200});
  img.set(0, 2, {200, 200, 200});
  image out = shrink(img, 2);
  ASSERT_EQ(out.w, 2);
  ASSERT_EQ(out.h, 1);
  // Division truncates: 2.75 gives 2 and 254.75 gives 254, where rounding would give 3 and 255.
  EXPECT_EQ(show(out.at(0, 0)), "2,0,254");  // 11 / 4, 0, 1019 / 4
  EXPECT_EQ(show(out.at(1, 0)), "2,2,2");    // 8 / 4
}

TEST(Icon, PixelOrderInsideTiles) {
  struct Case {
    const char* name;
    int64_t size;  // width and height of the icon
    int64_t x, y;
    int64_t want;  // the pixel's number in the encoded icon
  };
  // Inside a tile the bits of x and y interleave, x first: x = 1, 2, 4 give 1, 4, 16 and y = 1, 2,
  // 4 give 2, 8, 32. Tiles of 64 pixels follow row by row, so the second tile row starts at 3 * 64
  // = 192 in the small icon and 6 * 64 = 384 in the large.
  const Case kCases[] = {
      {"column 1", 24, 1, 0, 1},          {"row 1", 24, 0, 1, 2},
      {"column 2", 24, 2, 0, 4},          {"row 2", 24, 0, 2, 8},
      {"column 4", 24, 4, 0, 16},         {"row 4", 24, 0, 4, 32},
      {"last in tile", 24, 7, 7, 63},     {"second tile", 24, 8, 0, 64},
      {"second tile row, small", 24, 0, 8, 192},
      {"second tile row, large", 48, 0, 8, 384},
      {"last pixel, large", 48, 47, 47, 2303},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    image img = newImage(c.size, c.size);
    img.set(c.x, c.y, {255, 255, 255});
    Bytes enc = encodeIcon(img);
    ASSERT_EQ(enc.size(), static_cast<size_t>(c.size * c.size * 2));
    // Collects every nonzero pixel, so a stray second one fails as well as a misplaced one; black
    // encodes as 0.
    std::vector<int64_t> lit;
    for (size_t p = 0; p < enc.size() / 2; ++p) {
      if (le16(enc, 2 * p) != 0) lit.push_back(static_cast<int64_t>(p));
    }
    EXPECT_EQ(lit, std::vector<int64_t>{c.want});
  }
}

TEST(Icon, ColourEncoding) {
  struct Case {
    rgbPixel colour;
    uint16_t want;
  };
  // Red keeps its top 5 bits, green 6 and blue 5, the rest being cut off: {8, 4, 8} gives 1 << 11
  // | 1 << 5 | 1 = 0x0821, and {7, 3, 7} gives 0.
  const Case kCases[] = {
      {{255, 255, 255}, 0xFFFF}, {{8, 4, 8}, 0x0821}, {{7, 3, 7}, 0x0000},
      {{255, 0, 0}, 0xF800},     {{0, 255, 0}, 0x07E0}, {{0, 0, 255}, 0x001F},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(show(c.colour));
    Bytes enc = encodeIcon(filledImage(8, 8, c.colour));
    ASSERT_EQ(enc.size(), 128u);
    EXPECT_EQ(le16(enc, 0), c.want);
    EXPECT_EQ(le16(enc, 126), c.want);
  }
}

// An SMDH-sized buffer of recognisable bytes.
Bytes patternSmdh(size_t size) {
  Bytes smdh(size);
  // The cast keeps the value modulo 256, and neighbouring bytes always differ.
  for (size_t i = 0; i < size; ++i) smdh[i] = static_cast<uint8_t>(i * 7 + 3);
  return smdh;
}

TEST(Icon, SmdhWithIconWritesOnlyTheIconAreas) {
  Bytes smdh = patternSmdh(0x36C0);
  const Bytes original = smdh;
  image large = filledImage(48, 48, {255, 255, 255});  // 0xFFFF
  image small = filledImage(24, 24, {8, 4, 8});        // 0x0821
  Bytes out = smdhWithIcon(smdh, large, small);
  // The template passed in must stay untouched; the icons go into the returned copy.
  EXPECT_EQ(smdh, original);
  ASSERT_EQ(out.size(), 0x36C0u);
  for (size_t i = 0; i < out.size(); ++i) {
    // The small icon's 1152 bytes end at 0x24C0, where the large icon's 4608 run to the end at
    // 0x36C0. Pixels are little-endian, so 0x0821 puts 0x21 at even offsets.
    if (i >= 0x2040 && i < 0x24C0) {
      ASSERT_EQ(out[i], i % 2 == 0 ? 0x21 : 0x08) << "small icon byte " << i;
    } else if (i >= 0x24C0) {
      ASSERT_EQ(out[i], 0xFF) << "large icon byte " << i;
    } else {
      ASSERT_EQ(out[i], original[i]) << "byte " << i;
    }
  }
}

TEST(Icon, SmdhLeftAsItIs) {
  struct Case {
    const char* name;
    Bytes smdh;
    image large, small;
  };
  // Input that does not fit comes back unchanged. The last case has a full-length SMDH but swaps
  // the two icons, so only their sizes can cause the refusal.
  const Case kCases[] = {
      {"one byte short", patternSmdh(0x36BF), filledImage(48, 48, {255, 255, 255}),
       filledImage(24, 24, {255, 255, 255})},
      {"empty", Bytes(), filledImage(48, 48, {255, 255, 255}), filledImage(24, 24, {255, 255, 255})},
      {"icons of the wrong sizes", patternSmdh(0x36C0), filledImage(24, 24, {255, 255, 255}),
       filledImage(48, 48, {255, 255, 255})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(smdhWithIcon(c.smdh, c.large, c.small), c.smdh);
  }
}

}  // namespace
}  // namespace corvane
