// Output files that take their final name only when they are complete.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "base/writer.h"

namespace corvane {

/// Writes what `producer` writes into a 1 MiB buffer in front of `w`; a
/// write of at least kPassThrough bytes goes to `w` as it is, right after
/// what the buffer holds. The first error sticks: every later write and the
/// flush report it again.
class bufferedSink final : public Writer {
 public:
  static constexpr size_t kSize = 1 << 20;
  /// From this size on, copying a write into the buffer costs more than the
  /// one extra system call of writing it out on its own: the buffer is for
  /// the many small pieces (headers, names, digests) between the files.
  static constexpr size_t kPassThrough = 64 << 10;

  explicit bufferedSink(Writer& w);
  WriteResult write(ByteView data) override;
  /// Writes out what the buffer holds.
  Error flush();

 private:
  Writer& w_;
  Bytes buf_;
  size_t used_ = 0;
  Error error_;
};

/// Makes the content of a file by writing it, in order, into the writer given.
using producer = std::function<Error(Writer&)>;

/// Writes the file at `target` through a temporary file `target` + ".part":
/// the producer's bytes go to the temporary file, which replaces whatever
/// stood at `target` only once it is written, flushed and closed, in one
/// rename. An empty folder at `target`, which a rename cannot replace, is
/// removed when that rename fails, and the rename is tried once more. On any
/// error, a failed rename included, the temporary file is removed and
/// `target` is left untouched. A temporary file that another run of the
/// builder is writing is never touched: the write stops with
/// anotherRunWriting, before the producer is called or before the rename.
Error writeAtomically(const std::string& target, const producer& produce);

}  // namespace corvane
