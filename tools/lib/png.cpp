/*
 * Turns a picture into a PNG in memory: the rows are gathered into one buffer, deflated in a
 * single call, then framed by putChunk between the signature and an empty end chunk.
 */
#include "lib/png.h"

#include <zlib.h>

#include <string_view>

namespace corvane {
namespace {

void putChunk(Bytes& png, std::string_view type, ByteView data) {
  Bytes chunk(8 + data.size() + 4);
  putBe32(chunk, 0, static_cast<uint32_t>(data.size()));
  putBytes(chunk, 4, asBytes(type));
  putBytes(chunk, 8, data);
  // The CRC covers the type and the data but not the length field, so it starts at byte 4.
  uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
  putBe32(chunk, 8 + data.size(), static_cast<uint32_t>(crc));
  png.insert(png.end(), chunk.begin(), chunk.end());
}

}  // namespace

Bytes encodePng(const image& img, bool opaqueAlpha) {
  Bytes raw;
  for (int64_t y = 0; y < img.h; ++y) {
    raw.push_back(0);
    for (int64_t x = 0; x < img.w; ++x) {
      rgbPixel p = img.at(x, y);
      raw.insert(raw.end(), p.begin(), p.end());
      if (opaqueAlpha) raw.push_back(255);
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  // packedSize goes in as the room available and comes back as the bytes used; the resize then
  // cuts off the spare tail.
  compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(packedSize);

  Bytes header(13);
  putBe32(header, 0, static_cast<uint32_t>(img.w));
  putBe32(header, 4, static_cast<uint32_t>(img.h));
  header[8] = 8;  // bits per channel
  header[9] = opaqueAlpha ? 6 : 2;  // colour type: RGBA or RGB
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", {});
  return png;
}

}  // namespace corvane
