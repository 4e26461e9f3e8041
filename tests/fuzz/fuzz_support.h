// What the fuzz targets share: checks that stop the run, so that libFuzzer
// keeps the input that broke them.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace corvane::fuzz {

/// Stops the run when `ok` is false.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace corvane::fuzz
