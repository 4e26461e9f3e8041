// The one shape in which bytes are written: files, digests and hashers all
// offer it, so a piece list can be streamed into any of them.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/error.h"

namespace corvane {

/// What one write took, and why it stopped short if it did.
struct WriteResult {
  int64_t count = 0;
  Error error;
};

class Writer {
 public:
  virtual ~Writer() = default;
  /// Takes `data`; a write that takes fewer bytes than it was given reports an error.
  virtual WriteResult write(ByteView data) = 0;
};

}  // namespace corvane
