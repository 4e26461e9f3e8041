// What the fuzz targets share: writers that stand in for files, and checks
// that stop the run, so that libFuzzer keeps the input that broke them.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "base/bytes.h"
#include "base/writer.h"

namespace corvane::fuzz {

/// Counts what it is given and keeps nothing.
class countingWriter : public Writer {
 public:
  WriteResult write(ByteView data) override {
    count += static_cast<int64_t>(data.size());
    return {static_cast<int64_t>(data.size()), Error()};
  }
  int64_t count = 0;
};

/// Keeps what it is given.
class keepingWriter : public Writer {
 public:
  WriteResult write(ByteView data) override {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {static_cast<int64_t>(data.size()), Error()};
  }
  Bytes bytes;
};

/// Stops the run when `ok` is false.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace corvane::fuzz
