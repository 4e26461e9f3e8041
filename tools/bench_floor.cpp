// The floor under the whole build: the least work that a build of the same
// ROM must do, done the plainest way, to compare the builder's time with.
//
//   bench_floor ROM OUT_DIR
//
// It reads the ROM into memory (one buffer, taken the way the builder takes
// the ROM's, since fresh memory can cost more to touch than to hash), SHA-1
// hashes the bytes of its files once (as verification does), SHA-256 hashes
// the whole ROM twice (as the hash tree and the NCCH digest hash the image)
// with the builder's own digest library, and writes the ROM twice into
// OUT_DIR (floor-1.bin and floor-2.bin) in writes of 1 MiB straight from the
// buffer. Each file is replaced the way the builder replaces its outputs:
// written under a temporary name, the old file removed, then renamed.
// Truncating the old file instead would make the file system start writing
// it back at close, which the builder's pattern does not.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/big_buffer.h"
#include "base/digest.h"
#include "lib/or_exit.h"
#include "rom/nitrofs.h"

namespace corvane {
namespace {

constexpr size_t kWriteSize = size_t{1} << 20;

int fail(const std::string& what) {
  std::fprintf(stderr, "bench_floor: %s\n", what.c_str());
  return 1;
}

bool writeAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, data, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    data += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

int run(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_floor ROM OUT_DIR\n");
    return 2;
  }
  const std::string romPath = argv[1];
  const std::string outDir = argv[2];

  const int in = ::open(romPath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (in < 0 || ::fstat(in, &st) != 0) return fail("cannot open " + romPath);
  const size_t size = static_cast<size_t>(st.st_size);
  BigBuffer buffer;
  if (!buffer.resize(size)) return fail("no memory for " + romPath);
  for (size_t used = 0; used < size;) {
    ssize_t k = ::read(in, buffer.data() + used, size - used);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return fail("cannot read " + romPath);
    used += static_cast<size_t>(k);
  }
  ::close(in);
  const ByteView rom(buffer);

  Result<std::vector<romFile>> files = readNitroFS(rom);
  if (!files) return fail(files.error().message());
  uint8_t mix = 0;
  for (const romFile& f : *files) mix ^= orExit(sha1(f.data))[0];
  for (int pass = 0; pass < 2; ++pass) mix ^= orExit(sha256(rom))[0];

  for (const char* name : {"floor-1.bin", "floor-2.bin"}) {
    const std::string path = outDir + "/" + name;
    const std::string temp = path + ".part";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return fail("cannot create " + temp + ": " + std::strerror(errno));
    for (size_t at = 0; at < size; at += kWriteSize) {
      if (!writeAll(out, rom.data() + at, std::min(kWriteSize, size - at))) {
        ::close(out);
        return fail("cannot write " + temp);
      }
    }
    if (::close(out) != 0) return fail("cannot close " + temp);
    ::unlink(path.c_str());
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot rename " + temp);
  }
  // Shows that the digests were taken; the driver discards it.
  std::printf("%02x\n", mix);
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::run(argc, argv); }
