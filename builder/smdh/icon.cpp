#include "smdh/icon.h"

#include <algorithm>
#include <cstdlib>

namespace corvane {
namespace {

// The DS icon is drawn three times enlarged on a 96x96 canvas, which halves
// evenly into the 48x48 and 24x24 icons.
constexpr int64_t kCanvas = 96;
constexpr int64_t kScale = kCanvas / kDsIconSize;

size_t pixelIndex(const image& img, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= img.w || y >= img.h) std::abort();
  return static_cast<size_t>(y * img.w + x);
}

// The canvas behind a transparent DS pixel: a grey that darkens from the
// top left to the bottom right, its outer three rings darkened further to
// 55, 70 and 85 % as a frame. The arithmetic stays in double precision as
// written, with truncation at the end: the icons must come out bit-exact.
rgbPixel background(int64_t x, int64_t y) {
  double v = 236 - (static_cast<double>(x + y) / 190) * 70;
  int64_t e = std::min({x, kCanvas - 1 - x, y, kCanvas - 1 - y});
  if (e < 3) v = v * (static_cast<double>(e) * 0.15 + 0.55);
  auto g = static_cast<uint8_t>(v);
  auto b = static_cast<uint8_t>(std::min(v + 10, 255.0));
  return {g, g, b};
}

// Number of the pixel (x, y) inside its 8x8 tile: the bits of the column and
// the row interleaved, column bits in the even places.
int64_t inTile(int64_t x, int64_t y) {
  int64_t n = 0;
  for (int i = 0; i < 3; ++i) {
    n |= ((x >> i) & 1) << (2 * i);
    n |= ((y >> i) & 1) << (2 * i + 1);
  }
  return n;
}

uint16_t rgb565(rgbPixel p) {
  return static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
}

}  // namespace

rgbPixel image::at(int64_t x, int64_t y) const { return px[pixelIndex(*this, x, y)]; }

void image::set(int64_t x, int64_t y, rgbPixel p) { px[pixelIndex(*this, x, y)] = p; }

image newImage(int64_t w, int64_t h) {
  image img;
  img.w = std::max<int64_t>(w, 0);
  img.h = std::max<int64_t>(h, 0);
  img.px.assign(static_cast<size_t>(img.w * img.h), rgbPixel{0, 0, 0});
  return img;
}

image iconCanvas(const dsIconImage& ds) {
  image canvas = newImage(kCanvas, kCanvas);
  for (int64_t y = 0; y < kCanvas; ++y) {
    for (int64_t x = 0; x < kCanvas; ++x) {
      int64_t dx = x / kScale, dy = y / kScale;
      canvas.set(x, y, ds.opaque[dy][dx] ? ds.rgb[dy][dx] : background(x, y));
    }
  }
  return canvas;
}

iconPair iconFromDS(const dsIconImage& ds) {
  iconPair icons;
  icons.largeIcon = shrink(iconCanvas(ds), 2);
  icons.smallIcon = shrink(icons.largeIcon, 2);
  return icons;
}

image shrink(const image& img, int64_t f) {
  if (f <= 0) std::abort();
  image out = newImage(img.w / f, img.h / f);
  for (int64_t y = 0; y < out.h; ++y) {
    for (int64_t x = 0; x < out.w; ++x) {
      int64_t sum[3] = {0, 0, 0};
      for (int64_t sy = y * f; sy < y * f + f; ++sy) {
        for (int64_t sx = x * f; sx < x * f + f; ++sx) {
          rgbPixel p = img.at(sx, sy);
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
      }
      out.set(x, y, {static_cast<uint8_t>(sum[0] / (f * f)), static_cast<uint8_t>(sum[1] / (f * f)),
                     static_cast<uint8_t>(sum[2] / (f * f))});
    }
  }
  return out;
}

Bytes encodeIcon(const image& img) {
  int64_t tilesAcross = img.w / 8, tilesDown = img.h / 8;
  Bytes out(static_cast<size_t>(tilesAcross * tilesDown * 64 * 2));
  for (int64_t y = 0; y < tilesDown * 8; ++y) {
    for (int64_t x = 0; x < tilesAcross * 8; ++x) {
      int64_t p = ((y / 8) * tilesAcross + x / 8) * 64 + inTile(x % 8, y % 8);
      putLe16(out, static_cast<uint64_t>(2 * p), rgb565(img.at(x, y)));
    }
  }
  return out;
}

Bytes smdhWithIcon(ByteView smdh, const image& largeIcon, const image& smallIcon) {
  Bytes out(smdh.begin(), smdh.end());
  // A template too short to hold both icons is left as it is rather than
  // written past its end; the CIA writer then refuses its length.
  if (out.size() < kSmdhSize) return out;
  Bytes smallBytes = encodeIcon(smallIcon);
  Bytes largeBytes = encodeIcon(largeIcon);
  if (smallBytes.size() == kSmdhSmallIconSize) putBytes(out, kSmdhSmallIconAt, smallBytes);
  if (largeBytes.size() == kSmdhLargeIconSize) putBytes(out, kSmdhLargeIconAt, largeBytes);
  return out;
}

}  // namespace corvane
