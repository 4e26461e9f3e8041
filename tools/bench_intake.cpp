// Figures for the intake stage on a ROM shaped like the real game's: the
// median time of reading its file system and the SHA-1 throughput of
// checking its files against a matching manifest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/game.h"
#include "lib/dsrom.h"
#include "lib/or_exit.h"
#include "rom/manifest.h"
#include "rom/ds_layout.h"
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

// A hand-made image whose tables list far more than it holds: one file of
// 1 MiB at 0x200, the allocation table after it, then the name table with
// `dirs`, each an entry list (type byte and name, a u16 id after a folder's
// name, a closing zero byte). Every file id points at the one 1 MiB.
corvane::Bytes hostileRom(const std::vector<corvane::Bytes>& dirs, size_t files) {
  constexpr size_t kData = 0x200, kMiB = size_t{1} << 20;
  corvane::Bytes fnt(dirs.size() * 8);
  for (size_t i = 0; i < dirs.size(); ++i) {
    corvane::putLe32(fnt, i * 8, static_cast<uint32_t>(fnt.size()));
    fnt.insert(fnt.end(), dirs[i].begin(), dirs[i].end());
  }
  const size_t fatAt = kData + kMiB, fntAt = fatAt + files * 8;
  corvane::Bytes rom(fntAt + fnt.size());
  corvane::putBytes(rom, corvane::kDsGameCodeAt, corvane::asBytes(corvane::kGameCode));
  corvane::putLe32(rom, corvane::kDsNameTableAt, static_cast<uint32_t>(fntAt));
  corvane::putLe32(rom, corvane::kDsNameTableSizeAt, static_cast<uint32_t>(fnt.size()));
  corvane::putLe32(rom, corvane::kDsAllocTableAt, static_cast<uint32_t>(fatAt));
  corvane::putLe32(rom, corvane::kDsAllocTableSizeAt, static_cast<uint32_t>(files * 8));
  for (size_t i = 0; i < files; ++i) {
    corvane::putLe32(rom, fatAt + i * 8, static_cast<uint32_t>(kData));
    corvane::putLe32(rom, fatAt + i * 8 + 4, static_cast<uint32_t>(kData + kMiB));
  }
  corvane::putBytes(rom, fntAt, fnt);
  return rom;
}

// `n` copies of one entry, then the closing zero byte.
corvane::Bytes entries(const corvane::Bytes& entry, size_t n) {
  corvane::Bytes list;
  for (size_t i = 0; i < n; ++i) list.insert(list.end(), entry.begin(), entry.end());
  list.push_back(0);
  return list;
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

  // Tables that list gigabytes from a ROM of 1 MiB are refused before a
  // byte is hashed: the reader alone stands between them and the build.
  const corvane::Bytes folder = {0x81, 'a', 0x01, 0xF0}, inner = {0x81, 'm', 0x02, 0xF0};
  std::vector<corvane::Bytes> manyNames;
  manyNames.push_back(corvane::Bytes());
  for (int i = 0; i < 3000; ++i) {
    const std::string name = std::string("f").append(std::to_string(10000 + i));
    manyNames.back().push_back(static_cast<uint8_t>(name.size()));
    manyNames.back().insert(manyNames.back().end(), name.begin(), name.end());
  }
  manyNames.back().push_back(0);
  const struct {
    const char* name;
    corvane::Bytes rom;
  } kHostile[] = {
      {"64 x 64 copies of 1 MiB",
       hostileRom({entries(folder, 64), entries(inner, 64), entries({1, 'f'}, 1)}, 1)},
      {"3,000 files over one 1 MiB", hostileRom(manyNames, 3000)},
  };
  for (const auto& h : kHostile) {
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
      auto t0 = clockType::now();
      corvane::Result<std::vector<romFile>> r = corvane::readNitroFS(h.rom);
      auto t1 = clockType::now();
      if (r) return fail("tables listing gigabytes were read");
      if (r.error().message() != "the ROM's file tables list more than 512 MiB of files")
        return fail(r.error().message().c_str());
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf("readNitroFS refuses %s (a %zu-byte ROM) in a median %.3f ms (target: well under a second)\n",
                h.name, h.rom.size(), median(ms));
  }
  return inPlace ? 0 : 1;
}
