// The system half of reading standard input, behind the shared line reader.
#pragma once

#include <cstddef>

namespace corvane {

/// Reads up to `capacity` bytes of UTF-8 text from standard input into
/// `buf`. Returns the count, 0 at end of input, or a negative number on a
/// failure.
long long readStdinChunk(char* buf, size_t capacity);

}  // namespace corvane
