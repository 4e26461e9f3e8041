#include "lib/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace corvane {
namespace {

Error zlibError(const z_stream& z, int code) {
  return Error(std::string("gzip: ") + (z.msg != nullptr ? z.msg : zError(code)));
}

}  // namespace

Result<Bytes> gzip(ByteView data) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // 16 + window bits asks for a gzip wrapper; zlib's own header carries no
  // name and a zero time stamp.
  if (int code = deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY); code != Z_OK) {
    return zlibError(z, code);
  }
  Bytes out;
  // zlib counts in 32-bit units: feed the input and take the output in
  // chunks it can describe.
  constexpr size_t kChunk = size_t{1} << 30;
  uint8_t buffer[16384];
  size_t at = 0;
  int code = Z_OK;
  while (code != Z_STREAM_END) {
    if (z.avail_in == 0 && at < data.size()) {
      const size_t n = std::min(kChunk, data.size() - at);
      z.next_in = const_cast<Bytef*>(data.data() + at);
      z.avail_in = static_cast<uInt>(n);
      at += n;
    }
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    code = deflate(&z, at == data.size() ? Z_FINISH : Z_NO_FLUSH);
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
      Error err = zlibError(z, code);
      deflateEnd(&z);
      return err;
    }
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  if (int end = deflateEnd(&z); end != Z_OK) return zlibError(z, end);
  return out;
}

}  // namespace corvane
