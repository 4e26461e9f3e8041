// The 3DS icons: the DS icon drawn at both 3DS sizes and written into an SMDH.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "rom/dsicon.h"

namespace corvane {

/// One pixel: red, green, blue.
using rgbPixel = std::array<uint8_t, 3>;

/// An RGB picture; the pixel at column x and row y is px[y * w + x].
struct image {
  int64_t w = 0;
  int64_t h = 0;
  std::vector<rgbPixel> px;

  /// The pixel at column x, row y; a position outside the picture stops
  /// the program (it is a bug in the caller).
  rgbPixel at(int64_t x, int64_t y) const;
  void set(int64_t x, int64_t y, rgbPixel p);
};

/// A w x h picture, every pixel (0, 0, 0).
image newImage(int64_t w, int64_t h);

/// The two icons of a 3DS title. (Not named `small`: Windows headers make
/// that a macro.)
struct iconPair {
  image largeIcon;  ///< 48x48
  image smallIcon;  ///< 24x24
};

/// The 96x96 canvas: each DS pixel as a 3x3 block, transparent ones filled
/// with a grey gradient that darkens towards the bottom right, inside a
/// three-pixel frame darkened to 55, 70 and 85 %.
image iconCanvas(const dsIconImage& ds);

/// The DS icon enlarged three times over a grey gradient in a darker frame,
/// halved once for the large icon and twice for the small one.
iconPair iconFromDS(const dsIconImage& ds);

/// `img` reduced by the whole factor `f` (> 0): each output pixel is the
/// average of an f x f block, remainders dropped; rows and columns beyond
/// the last whole block are ignored.
image shrink(const image& img, int64_t f);

/// `img` in the 3DS icon form: RGB565 u16s, little-endian, in 8x8 tiles
/// with the pixels of a tile in interleaved (Morton) order. Width and height
/// are meant to be multiples of 8 (w * h * 2 bytes); pixels outside the
/// whole tiles are left out.
Bytes encodeIcon(const image& img);

/// A copy of `smdh` with the small icon (24x24) at 0x2040 and the large one
/// (48x48) at 0x24C0, every other byte unchanged. An SMDH shorter than
/// 0x36C0 bytes, or an icon of another size, leaves the bytes unchanged.
Bytes smdhWithIcon(ByteView smdh, const image& largeIcon, const image& smallIcon);

/// The SMDH's icon areas and its length.
inline constexpr uint64_t kSmdhSmallIconAt = 0x2040;
inline constexpr uint64_t kSmdhSmallIconSize = 24 * 24 * 2;
inline constexpr uint64_t kSmdhLargeIconAt = 0x24C0;
inline constexpr uint64_t kSmdhLargeIconSize = 48 * 48 * 2;
inline constexpr uint64_t kSmdhSize = 0x36C0;

}  // namespace corvane
