// Figures for a ROM given inside a ZIP archive: zlib's own inflate of the
// entry, against the builder's reader that inflates, checks the CRC-32 and
// sizes, and keeps to the size limit.
//
//   bench_zip ROM ZIP RUNS
//
// Writes ZIP (the ROM deflated at zlib's default level, under the name
// game.nds) when it is not there yet, then prints the median over RUNS runs
// of zlib's inflate into a buffer used before, into a fresh buffer taken as
// the builder takes its own (as any reader must inflate into fresh memory),
// and of the builder's reader:
//
//   warm 0.052 s  fresh 0.912 s  reader 0.951 s  (archive 61.0 MiB, ROM 128.0 MiB)
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/zip.h"
#include "lib/files.h"
#include "rom/zip.h"

namespace corvane {
namespace {

using clockType = std::chrono::steady_clock;
constexpr int64_t kLimit = 536870912;

int fail(const std::string& what) {
  std::fprintf(stderr, "bench_zip: %s\n", what.c_str());
  return 1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// zlib alone: the entry's raw deflate stream into a buffer of the ROM's
// size, in one call.
bool inflateOnly(ByteView packed, MutableByteView out) {
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(packed.data());
  zs.avail_in = static_cast<uInt>(packed.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  const bool ok = rc == Z_STREAM_END && zs.total_out == out.size();
  inflateEnd(&zs);
  return ok;
}

int run(int argc, char** argv) {
  if (argc != 4) return fail("usage: bench_zip ROM ZIP RUNS");
  const int runs = std::max(1, std::atoi(argv[3]));
  Result<Bytes> rom = loadFile(utf8Path(argv[1]));
  if (!rom) return fail(rom.error().message());
  Result<Bytes> zip = loadFile(utf8Path(argv[2]));
  if (!zip) {
    fixtures::zipPlan plan;
    plan.entries.push_back({"game.nds", *rom});
    const Bytes made = fixtures::buildZip(plan).image;
    plan = {};
    const std::string part = std::string(argv[2]) + ".part";
    if (Error err = saveFile(utf8Path(part), made)) return fail(err.message());
    std::error_code ec;
    std::filesystem::rename(utf8Path(part), utf8Path(argv[2]), ec);
    if (ec) return fail("cannot rename " + part + ": " + ec.message());
    zip = made;
  }

  // The archive holds one entry, written by this tool: its data follows the
  // local header (30 bytes), the name and the extra field.
  const ByteView archive(*zip);
  const uint64_t dataAt = 30 + le16(archive, 26) + le16(archive, 28);
  const ByteView packed = archive.subspan(dataAt, le32(archive, 18));

  const auto seconds = [](clockType::time_point a, clockType::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  FileBytes warm;
  if (!warm.resize(rom->size())) return fail("no memory for the ROM");
  std::vector<double> warmS, freshS, readerS;
  for (int i = 0; i <= runs; ++i) {  // the first run of each warms up
    auto t0 = clockType::now();
    if (!inflateOnly(packed, warm)) return fail("zlib cannot inflate the entry");
    auto t1 = clockType::now();
    {
      FileBytes fresh;
      if (!fresh.resize(rom->size())) return fail("no memory for the ROM");
      if (!inflateOnly(packed, fresh)) return fail("zlib cannot inflate the entry");
    }
    auto t2 = clockType::now();
    Result<zippedFile> taken = takeRomFromZip(archive, "bench.zip", kLimit);
    auto t3 = clockType::now();
    if (!taken) return fail(taken.error().message());
    if (!std::equal(taken->data.begin(), taken->data.end(), rom->begin(), rom->end())) {
      return fail("the reader gives other bytes than the ROM");
    }
    if (i == 0) continue;
    warmS.push_back(seconds(t0, t1));
    freshS.push_back(seconds(t1, t2));
    readerS.push_back(seconds(t2, t3));
  }
  std::printf("warm %.3f s  fresh %.3f s  reader %.3f s  (archive %.1f MiB, ROM %.1f MiB)\n",
              median(warmS), median(freshS), median(readerS),
              static_cast<double>(archive.size()) / 1048576, static_cast<double>(rom->size()) / 1048576);
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::run(argc, argv); }
