/*
 * Finds a stored file by exact name and returns an owned copy, inflating names ending in .gz
 * through zlib into a buffer that grows with the output.
 */
#include "main/templates.h"

#include <zlib.h>

#include <cstring>

namespace corvane {

Result<Bytes> templateStore::get(std::string_view name) const {
  for (const storedFile& f : files_) {
    if (f.name != name) continue;
    if (name.size() >= 3 && name.substr(name.size() - 3) == ".gz") return gunzip(f.data);
    return Bytes(f.data.begin(), f.data.end());
  }
  return Error("the builder is missing its " + std::string(name) +
               " (was it built with tools/make_builder?)");
}

Result<Bytes> gunzip(ByteView stream) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // 16 + the window size: a gzip wrapper, whose CRC-32 and length zlib checks.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Error("gzip: cannot start the decompressor");
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());

  Bytes out;
  size_t used = 0;
  for (;;) {
    // Doubles the buffer when room runs low: with 65536 bytes used and none free, it grows to
    // 131072.
    if (out.size() - used < 65536) out.resize(used + std::max<size_t>(65536, used));
    z.next_out = out.data() + used;
    z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - used, 1u << 30));
    const uInt before = z.avail_out;
    int rc = inflate(&z, Z_NO_FLUSH);
    used += before - z.avail_out;
    if (rc == Z_STREAM_END) {
      // Another member may follow the one that just ended.
      if (z.avail_in == 0) break;
      // Leaves next_in and avail_in alone, so the next member is read from where this one stopped
      // and its output follows at `used`.
      inflateReset(&z);
      continue;
    }
    if (rc == Z_OK) continue;
    // There is always output room here, so a stall with no input left means a truncated stream; an
    // empty one ends here too.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) {
      inflateEnd(&z);
      return Error("gzip: unexpected end of stream");
    }
    std::string msg = z.msg != nullptr ? z.msg : "corrupt stream";
    inflateEnd(&z);
    return Error("gzip: " + msg);
  }
  inflateEnd(&z);
  out.resize(used);
  return out;
}

}  // namespace corvane
