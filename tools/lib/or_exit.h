// For the tools and the test fixtures: a value they cannot go on without.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/error.h"

namespace corvane {

/// The value of `r`. The tools hash and lay out bytes of their own, so a
/// failure here is the system's (its digest library failing), never an
/// input's: the tool names it on standard error and ends with status 1.
template <typename T>
T orExit(Result<T> r) {
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().message().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

}  // namespace corvane
