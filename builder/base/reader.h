// The one shape in which a file is read piece by piece: the archive reader
// takes its input through it, so that it never needs to know how a file is
// opened on the system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "base/error.h"

namespace corvane {

class Reader {
 public:
  virtual ~Reader() = default;
  /// Reads at most `into.size()` bytes from the current position onwards and
  /// returns how many it read: 0 only at the end of the file.
  virtual Result<size_t> read(MutableByteView into) = 0;
  /// Moves the current position to `offset` bytes from the start.
  virtual Error seek(int64_t offset) = 0;
  /// The size of the file.
  virtual int64_t size() const = 0;
};

}  // namespace corvane
