// Byte buffers, views and the one place where byte order is handled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/big_buffer.h"

namespace corvane {

using Bytes = std::vector<uint8_t>;

/// Bytes read from a file or taken out of an archive: as large as a whole
/// ROM, so held in memory that is cheap to touch.
using FileBytes = BigBuffer;
using ByteView = std::span<const uint8_t>;
using MutableByteView = std::span<uint8_t>;

/// True when [off, off + len) lies inside a buffer of `size` bytes; safe
/// against overflow for any 64-bit values.
inline bool inRange(uint64_t size, uint64_t off, uint64_t len) {
  return off <= size && len <= size - off;
}

namespace detail {
// Field accessors are only called after the caller has checked the range;
// a field outside its buffer is a bug in the builder, so stop at once
// instead of reading foreign memory.
inline void requireRange(size_t size, uint64_t off, uint64_t len) {
  if (!inRange(size, off, len)) std::abort();
}
}  // namespace detail

inline uint16_t le16(ByteView b, uint64_t off = 0) {
  detail::requireRange(b.size(), off, 2);
  return static_cast<uint16_t>(b[off] | b[off + 1] << 8);
}
inline uint32_t le32(ByteView b, uint64_t off = 0) {
  detail::requireRange(b.size(), off, 4);
  return static_cast<uint32_t>(b[off]) | static_cast<uint32_t>(b[off + 1]) << 8 |
         static_cast<uint32_t>(b[off + 2]) << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}
inline uint64_t le64(ByteView b, uint64_t off = 0) {
  return static_cast<uint64_t>(le32(b, off)) | static_cast<uint64_t>(le32(b, off + 4)) << 32;
}
inline uint16_t be16(ByteView b, uint64_t off = 0) {
  detail::requireRange(b.size(), off, 2);
  return static_cast<uint16_t>(b[off] << 8 | b[off + 1]);
}
inline uint32_t be32(ByteView b, uint64_t off = 0) {
  detail::requireRange(b.size(), off, 4);
  return static_cast<uint32_t>(b[off]) << 24 | static_cast<uint32_t>(b[off + 1]) << 16 |
         static_cast<uint32_t>(b[off + 2]) << 8 | static_cast<uint32_t>(b[off + 3]);
}
inline uint64_t be64(ByteView b, uint64_t off = 0) {
  return static_cast<uint64_t>(be32(b, off)) << 32 | be32(b, off + 4);
}

inline void putLe16(MutableByteView b, uint64_t off, uint16_t v) {
  detail::requireRange(b.size(), off, 2);
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void putLe32(MutableByteView b, uint64_t off, uint32_t v) {
  detail::requireRange(b.size(), off, 4);
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putLe64(MutableByteView b, uint64_t off, uint64_t v) {
  putLe32(b, off, static_cast<uint32_t>(v));
  putLe32(b, off + 4, static_cast<uint32_t>(v >> 32));
}
inline void putBe16(MutableByteView b, uint64_t off, uint16_t v) {
  detail::requireRange(b.size(), off, 2);
  b[off] = static_cast<uint8_t>(v >> 8);
  b[off + 1] = static_cast<uint8_t>(v);
}
inline void putBe32(MutableByteView b, uint64_t off, uint32_t v) {
  detail::requireRange(b.size(), off, 4);
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void putBe64(MutableByteView b, uint64_t off, uint64_t v) {
  putBe32(b, off, static_cast<uint32_t>(v >> 32));
  putBe32(b, off + 4, static_cast<uint32_t>(v));
}

/// n raised to the next multiple of a (a > 0), or n itself when it is one.
inline int64_t align(int64_t n, int64_t a) { return (n + a - 1) / a * a; }

/// Copies `src` into `dst` at `off`; the range must have been checked.
inline void putBytes(MutableByteView dst, uint64_t off, ByteView src) {
  detail::requireRange(dst.size(), off, src.size());
  for (size_t i = 0; i < src.size(); ++i) dst[off + i] = src[i];
}

/// The bytes of a text, as a view.
inline ByteView asBytes(std::string_view s) {
  return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

/// The bytes of a view, as text.
inline std::string asText(ByteView b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace corvane
