// Figures for the intake stage on a ROM shaped like the real game's: the
// median time of reading its file system and the SHA-1 throughput of
// checking its files against a matching manifest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "lib/dsrom.h"
#include "lib/or_exit.h"
#include "rom/manifest.h"
#include "rom/nitrofs.h"

namespace {

using corvane::romFile;
using clockType = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int fail(const char* what) {
  std::fprintf(stderr, "bench_intake: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  corvane::dsRomPlan plan;
  plan.entries = corvane::referenceShapedFiles();
  const corvane::dsRom rom = corvane::buildDsRom(plan);
  plan.entries.clear();
  plan.entries.shrink_to_fit();
  const corvane::ByteView image(rom.image);

  constexpr int kReadRuns = 201;
  std::vector<double> readMs;
  std::vector<romFile> files;
  for (int i = 0; i < kReadRuns; ++i) {
    auto t0 = clockType::now();
    corvane::Result<std::vector<romFile>> r = corvane::readNitroFS(image);
    auto t1 = clockType::now();
    if (!r) return fail(r.error().message().c_str());
    readMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    if (i == 0) files = std::move(*r);
  }
  uint64_t total = 0;
  bool inPlace = true;
  for (const romFile& f : files) {
    total += f.data.size();
    inPlace = inPlace && f.data.data() >= image.data() &&
              f.data.data() + f.data.size() <= image.data() + image.size();
  }

  const std::string text = corvane::orExit(corvane::formatManifest(files));
  corvane::Result<corvane::manifest> m = corvane::parseManifest(corvane::asBytes(text));
  if (!m) return fail(m.error().message().c_str());
  constexpr int kVerifyRuns = 7;
  std::vector<double> verifySeconds;
  for (int i = 0; i < kVerifyRuns; ++i) {
    auto t0 = clockType::now();
    std::vector<std::string> lines = corvane::orExit(corvane::verifyFiles(files, *m));
    auto t1 = clockType::now();
    if (!lines.empty()) return fail("the files do not match their own manifest");
    verifySeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
  }
  const double verifyS = median(verifySeconds);

  std::printf("ROM: %zu bytes, %zu files, %llu bytes of file data (%s)\n", image.size(),
              files.size(), static_cast<unsigned long long>(total),
              inPlace ? "views into the ROM" : "COPIED");
  std::printf("readNitroFS: median %.3f ms over %d runs (target: well under 10 ms)\n",
              median(readMs), kReadRuns);
  std::printf(
      "verifyFiles: median %.1f ms over %d runs, %.0f MB/s of SHA-1 (target: above 1000 MB/s)\n",
      verifyS * 1e3, kVerifyRuns, static_cast<double>(total) / verifyS / 1e6);
  return inPlace ? 0 : 1;
}
