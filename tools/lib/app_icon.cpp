#include "lib/app_icon.h"

#include <vector>

#include "lib/emblem.h"
#include "lib/png.h"

namespace corvane {
namespace {

constexpr uint64_t kDirHeader = 6;
constexpr uint64_t kDirEntry = 16;
constexpr uint32_t kBitmapHeader = 40;

// An icon image in the bitmap form: a BITMAPINFOHEADER whose height counts
// the colour rows and the mask rows together, the BGRA rows bottom up, then
// the AND mask (one bit a pixel, rows padded to 4 bytes), all clear: the
// alpha channel says everything is opaque.
Bytes iconBitmap(const image& img) {
  const uint64_t w = static_cast<uint64_t>(img.w), h = static_cast<uint64_t>(img.h);
  const uint64_t maskRow = (w + 31) / 32 * 4;
  const uint64_t pixels = w * h * 4;
  Bytes b(kBitmapHeader + pixels + maskRow * h, 0);
  putLe32(b, 0, kBitmapHeader);                          // header size
  putLe32(b, 4, static_cast<uint32_t>(w));               // width
  putLe32(b, 8, static_cast<uint32_t>(2 * h));           // height: colours and mask
  putLe16(b, 12, 1);                                     // planes
  putLe16(b, 14, 32);                                    // bits a pixel
  putLe32(b, 16, 0);                                     // no compression
  putLe32(b, 20, static_cast<uint32_t>(pixels + maskRow * h));  // image size
  uint64_t at = kBitmapHeader;
  for (int64_t y = img.h - 1; y >= 0; --y) {
    for (int64_t x = 0; x < img.w; ++x) {
      const rgbPixel p = img.at(x, y);
      b[at++] = p[2];
      b[at++] = p[1];
      b[at++] = p[0];
      b[at++] = 255;
    }
  }
  return b;
}

}  // namespace

Bytes makeAppIcon() {
  // Explorer picks the size nearest to what it shows: 16 and 24 in lists,
  // 32 and 48 on the desktop, 64 and 256 in large views (256 only as PNG,
  // to keep the program small).
  const int64_t kSides[] = {16, 24, 32, 48, 64, 256};
  std::vector<Bytes> images;
  for (int64_t side : kSides) {
    const image img = drawEmblem(side);
    images.push_back(side == 256 ? encodePng(img, true) : iconBitmap(img));
  }
  const uint64_t n = images.size();
  Bytes ico(kDirHeader + kDirEntry * n, 0);
  putLe16(ico, 0, 0);                          // reserved
  putLe16(ico, 2, 1);                          // type: icon
  putLe16(ico, 4, static_cast<uint16_t>(n));   // image count
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t e = kDirHeader + kDirEntry * i;
    const int64_t side = kSides[i];
    ico[e] = static_cast<uint8_t>(side == 256 ? 0 : side);      // width; 0 stands for 256
    ico[e + 1] = static_cast<uint8_t>(side == 256 ? 0 : side);  // height
    ico[e + 2] = 0;                                             // no palette
    ico[e + 3] = 0;                                             // reserved
    putLe16(ico, e + 4, 1);                                     // planes
    putLe16(ico, e + 6, 32);                                    // bits a pixel
    putLe32(ico, e + 8, static_cast<uint32_t>(images[i].size()));  // image size
    putLe32(ico, e + 12, static_cast<uint32_t>(ico.size()));        // image offset
    ico.insert(ico.end(), images[i].begin(), images[i].end());
  }
  return ico;
}

}  // namespace corvane
