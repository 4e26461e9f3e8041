#include "main/atomic.h"

#include <cstring>

#include "main/platform.h"

namespace corvane {

bufferedSink::bufferedSink(Writer& w) : w_(w), buf_(kSize) {}

WriteResult bufferedSink::write(ByteView data) {
  if (error_) return {0, error_};
  const int64_t total = static_cast<int64_t>(data.size());
  if (data.size() >= kPassThrough) {
    // What the buffer holds goes first, then the view itself: the game's
    // files reach the disk straight from the ROM buffer, without a copy.
    if (Error e = flush()) return {0, e};
    WriteResult r = w_.write(data);
    if (r.error) error_ = r.error;
    return r;
  }
  while (!data.empty()) {
    size_t k = std::min(kSize - used_, data.size());
    std::memcpy(buf_.data() + used_, data.data(), k);
    used_ += k;
    data = data.subspan(k);
    if (used_ == kSize) {
      if (Error e = flush()) return {total - static_cast<int64_t>(data.size()), e};
    }
  }
  return {total, Error()};
}

Error bufferedSink::flush() {
  if (error_) return error_;
  if (used_ == 0) return Error();
  WriteResult r = w_.write(ByteView(buf_.data(), used_));
  used_ = 0;
  if (r.error) error_ = r.error;
  return error_;
}

Error writeAtomically(const std::string& target, const producer& produce) {
  const std::string temp = target + ".part";
  // The temporary file is this run's alone until it is renamed: another run
  // of the builder into the same folder stops rather than touch it.
  Result<std::unique_ptr<OutputFile>> file = OutputFile::create(temp);
  if (!file) return file.error();
  OutputFile& out = **file;

  // An allocation failure unwinds through here to the program's entry, and
  // the temporary file goes with `file`.
  Error err;
  {
    bufferedSink sink(out);
    err = produce(sink);
    // A flush after a producer error would only hide it.
    if (!err) err = sink.flush();
  }
  Error closeErr = out.close();
  if (!err) err = closeErr;

  if (err) {
    out.discard();
    return err;
  }
  // The rename replaces the output of an earlier run in one step, so that a
  // run cut off at any moment leaves either the old file or the new one
  // under the final name. Only an empty folder in the way has to go first.
  Error renamed = out.renameTo(target);
  if (renamed && !removeEmptyFolder(target)) renamed = out.renameTo(target);
  // A .part left behind would only puzzle the player (and fill an SD card):
  // the next run writes the whole file again anyway. One that the name no
  // longer leads to is another run's, and stays.
  if (renamed) out.discard();
  return renamed;
}

}  // namespace corvane
