// Speed and memory of the RomFS hash tree and the NCCH digest over a
// game-sized level-3 image.
//
// The image is about 100 MB in many pieces (a metadata block, then files of
// uneven sizes with the zero runs that align them), as the RomFS builder
// lays one out over the ROM buffer. It prints the throughput of buildIVFC,
// of the SHA-256 pass over the NCCH, and of a whole CIA write into a sink
// that drops the bytes, and the peak memory above the image itself at three
// image sizes: it should stay near the size of the digests (about 32 bytes
// for every 4096), not grow with the image.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "base/digest.h"
#include "cia/cia.h"
#include "lib/or_exit.h"
#include "lib/standin_cia.h"
#include "lib/writers.h"
#include "romfs/ivfc.h"
#include "romfs/pieces.h"

namespace corvane {
namespace {

constexpr int64_t kImageSize = 100125812;
constexpr int64_t kMetadata = 26592;
constexpr int64_t kFiles = 340;
// The NCCH head of the port's template: header, extended header, ExeFS.
constexpr int64_t kNcchHead = 0x2F0000;

long peakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double mbps(int64_t bytes, double s) { return static_cast<double>(bytes) / 1e6 / s; }

// A level-3 list of about `size` bytes over `rom`: the metadata block, then
// files of uneven sizes, each on a 16-byte boundary.
pieces level3Over(const Bytes& rom, int64_t size) {
  pieces p;
  p.add(ByteView(rom).first(kMetadata));
  const int64_t average = (size - kMetadata) / kFiles;
  int64_t at = kMetadata;
  for (int64_t i = 0; i < kFiles && p.size() < size; ++i) {
    p.padTo(16);
    // Sizes from a quarter to one and three quarters of the average.
    int64_t n = average / 4 + (i * 7919 % kFiles) * (3 * average / 2) / kFiles;
    if (i == kFiles - 1 || p.size() + n > size) n = size - p.size();
    p.add(ByteView(rom).subspan(static_cast<size_t>(at), static_cast<size_t>(n)));
    at += n;
  }
  return p;
}

int run() {
  Bytes rom(static_cast<size_t>(kImageSize));
  uint32_t x = 1;
  for (uint8_t& b : rom) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  const long baseline = peakKiB();
  std::printf("level-3 image of %lld bytes in %lld files; peak memory with it: %ld KiB\n",
              static_cast<long long>(kImageSize), static_cast<long long>(kFiles), baseline);

  for (int64_t size : {kImageSize / 4, kImageSize / 2, kImageSize}) {
    const pieces level3 = level3Over(rom, size);
    auto start = std::chrono::steady_clock::now();
    ivfcResult ivfc = orExit(buildIVFC(level3));
    const double ivfcSeconds = seconds(start);

    pieces ncch;
    ncch.zero(kNcchHead);
    ncch.addPieces(ivfc.image);
    start = std::chrono::steady_clock::now();
    Sha256 digest;
    (void)ncch.WriteTo(digest);
    (void)digest.finish();
    const double ncchSeconds = seconds(start);

    std::printf("%10lld bytes in %4zu pieces: buildIVFC %7.1f MB/s, NCCH SHA-256 %7.1f MB/s, "
                "peak memory above the image %6ld KiB\n",
                static_cast<long long>(size), level3.parts().size(), mbps(size, ivfcSeconds),
                mbps(ncch.size(), ncchSeconds), peakKiB() - baseline);
  }

  // The whole CIA write over the stand-in template: IVFC, NCCH digest and
  // output in one call.
  const Bytes tmpl = makeStandInCIA(Bytes(14016, 0));
  Result<ciaTemplate> t = parseCIA(tmpl);
  if (!t) {
    std::fprintf(stderr, "%s\n", t.error().message().c_str());
    return 1;
  }
  const pieces level3 = level3Over(rom, kImageSize);
  countingWriter sink;
  auto start = std::chrono::steady_clock::now();
  Error err = t->write(sink, level3, Bytes(14016, 0));
  const double writeSeconds = seconds(start);
  if (err) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    return 1;
  }
  std::printf("whole CIA write (hashing the image twice): %.1f MB/s of level-3 image, "
              "peak memory above the image %ld KiB\n",
              mbps(kImageSize, writeSeconds), peakKiB() - baseline);

  const int64_t kPlain = 64 << 20;
  start = std::chrono::steady_clock::now();
  (void)sha256(ByteView(rom).first(kPlain));
  std::printf("for reference, one-shot SHA-256: %.1f MB/s\n", mbps(kPlain, seconds(start)));
  return 0;
}

}  // namespace
}  // namespace corvane

int main() { return corvane::run(); }
