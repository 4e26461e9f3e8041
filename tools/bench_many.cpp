// Figures for a ROM with tens of thousands of files: the time and the heap
// that reading its file system, checking it against its manifest and laying
// out its level-3 image take, set against the size of the ROM's tables.
//
// A second image shows the reader's own bound: a few KiB of tables that
// name one directory of 100 files 10,000 times over (through two levels of
// 100 repeated entries), which the reader walks to about a million files.
//
//   bench_many [files [directories]]    (40000 and 4095 unless given)
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/game.h"
#include "lib/dsrom.h"
#include "lib/or_exit.h"
#include "rom/manifest.h"
#include "rom/nitrofs.h"
#include "romfs/romfs.h"

// Every allocation of the program is counted, so that the heap a step needs
// can be read off around it.
namespace {

std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

void* counted(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const int64_t now = liveBytes += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void uncounted(void* p) {
  if (p == nullptr) return;
  liveBytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

struct figures {
  double medianMs = 0;
  int64_t heapBytes = 0;  // the most held at once during a run, beyond what was held before
};

// Runs `step` `runs` times; its result must be dropped inside `step`.
figures measure(int runs, const std::function<void()>& step) {
  std::vector<double> ms;
  int64_t heap = 0;
  for (int i = 0; i < runs; ++i) {
    const int64_t before = liveBytes.load();
    peakBytes = before;
    const Clock::time_point start = Clock::now();
    step();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    heap = std::max(heap, peakBytes.load() - before);
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], heap};
}

double mib(int64_t n) { return static_cast<double>(n) / (1 << 20); }

void print(const char* what, const figures& f, int64_t tables) {
  std::printf("  %-28s median %8.2f ms   heap %7.2f MiB (%.1f x the tables)\n", what, f.medianMs,
              mib(f.heapBytes), static_cast<double>(f.heapBytes) / static_cast<double>(tables));
}

int fail(const std::string& what) {
  std::fprintf(stderr, "bench_many: %s\n", what.c_str());
  return 1;
}

// The three steps of the intake and the layout on one image.
int steps(ByteView image, int64_t tables, int runs) {
  Result<std::vector<romFile>> files = readNitroFS(image);
  if (!files) return fail(files.error().message());
  const std::string text = orExit(formatManifest(*files));
  Result<manifest> m = parseManifest(asBytes(text));
  if (!m) return fail(m.error().message());
  std::printf("  %zu files listed\n", files->size());

  print("readNitroFS", measure(runs, [&] { (void)readNitroFS(image); }), tables);
  print("parseManifest", measure(runs, [&] { (void)parseManifest(asBytes(text)); }), tables);
  print("verifyFiles", measure(runs, [&] {
          if (!orExit(verifyFiles(*files, *m)).empty()) std::abort();
        }),
        tables);
  print("buildRomFS", measure(runs, [&] { (void)buildRomFS(*files); }), tables);
  return 0;
}

// Name table entries, appended to `out`.
void dirEntry(Bytes& out, char name, uint16_t id) {
  out.insert(out.end(), {0x81, static_cast<uint8_t>(name), static_cast<uint8_t>(id),
                         static_cast<uint8_t>(id >> 8)});
}

// Root -> "s" 100 times -> "t" 100 times -> 100 files "f": 1,000,000 files
// from 3 directories' lists.
Bytes fanOutImage() {
  constexpr int kRepeats = 100;
  Bytes lists[3];
  for (int i = 0; i < kRepeats; ++i) dirEntry(lists[0], 's', 0xF001);
  for (int i = 0; i < kRepeats; ++i) dirEntry(lists[1], 't', 0xF002);
  for (int i = 0; i < kRepeats; ++i) lists[2].insert(lists[2].end(), {1, 'f'});
  Bytes fnt(3 * 8);
  for (Bytes& l : lists) {
    l.push_back(0);
    putLe32(fnt, (&l - lists) * 8, static_cast<uint32_t>(fnt.size()));
    fnt.insert(fnt.end(), l.begin(), l.end());
  }
  Bytes image(512);
  putBytes(image, kDsGameCodeAt, asBytes(kGameCode));
  putLe32(image, kDsNameTableAt, 512);
  putLe32(image, kDsNameTableSizeAt, static_cast<uint32_t>(fnt.size()));
  putLe32(image, kDsAllocTableAt, static_cast<uint32_t>(512 + fnt.size()));
  putLe32(image, kDsAllocTableSizeAt, kRepeats * 8);
  image.insert(image.end(), fnt.begin(), fnt.end());
  for (int i = 0; i < kRepeats; ++i) {
    const uint8_t empty[8] = {0, 2, 0, 0, 0, 2, 0, 0};  // start = end = 0x200
    image.insert(image.end(), empty, empty + 8);
  }
  return image;
}

int run(size_t fileCount, size_t dirCount) {
  dsRomPlan plan;
  plan.entries = manyFiles(fileCount, dirCount);
  const dsRom rom = buildDsRom(plan);
  plan.entries = {};
  const int64_t tables = static_cast<int64_t>(rom.nameTableSize + rom.allocTableSize);
  std::printf("ROM of %zu files in %zu directories: %zu bytes, tables %.2f MiB\n", fileCount,
              dirCount, rom.image.size(), mib(tables));
  if (int status = steps(rom.image, tables, 21)) return status;

  const Bytes fanOut = fanOutImage();
  const int64_t fanOutTables = static_cast<int64_t>(fanOut.size() - 512);
  std::printf("Fan-out image: %zu bytes, tables %lld bytes\n", fanOut.size(),
              static_cast<long long>(fanOutTables));
  return steps(fanOut, fanOutTables, 3);
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  const size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 40000;
  const size_t dirs = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4095;
  if (files == 0 || dirs == 0 || dirs >= corvane::kDsMaxDirs) {
    std::fprintf(stderr, "usage: bench_many [files [directories, 1 to 4095]]\n");
    return 2;
  }
  return corvane::run(files, dirs);
}
