// Figures for the level-3 builder and the 3DSX writer.
//
// Prints the median time of buildRomFS for a file list shaped like the
// game's (340 files in 89 directories over about 100 MB of placeholder
// bytes), the speed of writing a 3DSX of that size through a 1 MiB-buffered
// file, and the process's peak memory, which should exceed the inputs
// (file data and template) only by the buffer and the metadata.
//
//   bench_romfs [megabytes of file data, 100 unless given]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/dsrom.h"
#include "romfs/romfs.h"
#include "smdh/icon.h"
#include "threedsx/threedsx.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBufferSize = size_t{1} << 20;
constexpr size_t kTemplateSize = 4990844;

// The simplest buffered file: writes reach the FILE* in 1 MiB blocks.
class FileWriter : public Writer {
 public:
  explicit FileWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  ~FileWriter() override {
    if (file_) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }

  WriteResult write(ByteView data) override {
    int64_t taken = 0;
    while (!data.empty()) {
      if (used_ == buffer_.size() && !flush()) return {taken, Error("write failed")};
      const size_t n = std::min(data.size(), buffer_.size() - used_);
      std::copy(data.begin(), data.begin() + static_cast<ptrdiff_t>(n),
                buffer_.begin() + static_cast<ptrdiff_t>(used_));
      used_ += n;
      taken += static_cast<int64_t>(n);
      data = data.subspan(n);
    }
    return {taken, Error()};
  }

  bool flush() {
    const bool done = std::fwrite(buffer_.data(), 1, used_, file_) == used_;
    used_ = 0;
    return done;
  }

 private:
  std::FILE* file_;
  Bytes buffer_ = Bytes(kBufferSize);
  size_t used_ = 0;
};

double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux counts in KiB
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A placeholder template as long as the embedded one: header, program
// bytes, and the SMDH at its end.
Bytes placeholderTemplate() {
  Bytes t = placeholderBytes(77, kTemplateSize);
  const uint32_t smdhOffset = static_cast<uint32_t>(kTemplateSize - kSmdhSize);
  t[0] = '3', t[1] = 'D', t[2] = 'S', t[3] = 'X';
  putLe16(t, 0x04, 0x2C);
  putLe32(t, 0x20, smdhOffset);
  putLe32(t, 0x24, static_cast<uint32_t>(kSmdhSize));
  putLe32(t, 0x28, 0);
  return t;
}

int run(size_t megabytes) {
  const Bytes data = placeholderBytes(1, megabytes * 1000000);
  const std::vector<romFile> files = referenceShapedViews(data);
  const Bytes tmpl = placeholderTemplate();
  const Bytes smdh = placeholderBytes(3, kSmdhSize);
  const double inputsMiB = peakMiB();

  std::vector<double> buildMs;
  int64_t imageSize = 0;
  for (int i = 0; i < 201; ++i) {
    const Clock::time_point start = Clock::now();
    const pieces image = buildRomFS(files);
    buildMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    imageSize = image.size();
  }

  const pieces image = buildRomFS(files);
  const std::string path = "/tmp/bench_romfs-" + std::to_string(getpid()) + ".3dsx";
  std::vector<double> mbPerSecond;
  for (int i = 0; i < 3; ++i) {
    FileWriter out(path);
    if (!out.ok()) {
      std::fprintf(stderr, "cannot create %s\n", path.c_str());
      return 1;
    }
    const Clock::time_point start = Clock::now();
    Error error = write3DSX(out, tmpl, image, smdh);
    if (!error && !out.flush()) error = Error("write failed");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (error) {
      std::fprintf(stderr, "%s\n", error.message().c_str());
      std::remove(path.c_str());
      return 1;
    }
    mbPerSecond.push_back(static_cast<double>(tmpl.size() + static_cast<size_t>(image.size())) /
                          1e6 / seconds);
  }
  std::remove(path.c_str());
  const double peak = peakMiB();

  std::printf("file data:            %zu files, %.1f MB\n", files.size(),
              static_cast<double>(data.size()) / 1e6);
  std::printf("level-3 image:        %lld bytes, metadata block %zu bytes\n",
              static_cast<long long>(imageSize), image.parts().front().data->size());
  std::printf("buildRomFS median:    %.3f ms (201 runs)\n", median(buildMs));
  std::printf("3DSX write median:    %.0f MB/s (%.1f MB, 3 runs, into %s)\n", median(mbPerSecond),
              static_cast<double>(tmpl.size() + static_cast<size_t>(image.size())) / 1e6, "/tmp");
  std::printf("peak memory:          %.1f MiB (inputs alone %.1f MiB, beyond them %.1f MiB)\n",
              peak, inputsMiB, peak - inputsMiB);
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  if (megabytes == 0) {
    std::fprintf(stderr, "usage: bench_romfs [megabytes of file data]\n");
    return 2;
  }
  return corvane::run(megabytes);
}
