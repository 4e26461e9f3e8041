// Figures for a ROM given inside an archive: libarchive's own extraction of
// the entry into memory, against the builder's reader, which reads the file
// through its own handle, decompresses into the ROM's buffer in steps and
// keeps to the size limit.
//
//   bench_archive ROM ARCHIVE RUNS
//
// Writes ARCHIVE (the ROM under the name game.nds; a .zip deflated at zlib's
// default level, a .7z in LZMA2 at libarchive's default level) when it is not
// there yet, then prints the medians over RUNS runs:
//
//   library 0.912 s  reader 0.951 s  (archive 61.0 MiB, ROM 128.0 MiB)
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/zip.h"
#include "lib/files.h"
#include "main/platform.h"
#include "rom/archive.h"

namespace corvane {
namespace {

using clockType = std::chrono::steady_clock;
constexpr int64_t kLimit = 536870912;

int fail(const std::string& what) {
  std::fprintf(stderr, "bench_archive: %s\n", what.c_str());
  return 1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// libarchive alone: the archive opened by name, its first entry read into a
// fresh buffer of the entry's size in one call.
bool libraryOnly(const std::string& path, size_t size) {
  archive* a = archive_read_new();
  archive_read_support_filter_all(a);
  archive_read_support_format_all(a);
  bool ok = archive_read_open_filename(a, path.c_str(), 1 << 20) == ARCHIVE_OK;
  archive_entry* e = nullptr;
  while (ok && archive_read_next_header(a, &e) == ARCHIVE_OK) {
    if (archive_entry_filetype(e) != AE_IFREG) continue;
    FileBytes out;
    // The same memory the builder takes for a ROM.
    ok = out.resize(size) && archive_read_data(a, out.data(), out.size()) == static_cast<la_ssize_t>(size);
    break;
  }
  archive_read_free(a);
  return ok;
}

Bytes makeArchive(const std::string& path, const Bytes& rom) {
  if (path.ends_with(".7z")) {
    std::vector<fixtures::archiveEntryPlan> entries(1);
    entries[0].name = "game.nds";
    entries[0].data = rom;
    return fixtures::writeArchive(fixtures::written::sevenZipLzma2, entries);
  }
  fixtures::zipPlan plan;
  plan.entries.push_back({"game.nds", rom});
  return fixtures::buildZip(plan).image;
}

int run(int argc, char** argv) {
  if (argc != 4) return fail("usage: bench_archive ROM ARCHIVE RUNS");
  const int runs = std::max(1, std::atoi(argv[3]));
  const std::string path = argv[2];
  Result<Bytes> rom = loadFile(utf8Path(argv[1]));
  if (!rom) return fail(rom.error().message());
  if (!std::filesystem::exists(utf8Path(path))) {
    const Bytes made = makeArchive(path, *rom);
    const std::string part = path + ".part";
    if (Error err = saveFile(utf8Path(part), made)) return fail(err.message());
    std::error_code ec;
    std::filesystem::rename(utf8Path(part), utf8Path(path), ec);
    if (ec) return fail("cannot rename " + part + ": " + ec.message());
  }

  const auto seconds = [](clockType::time_point a, clockType::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  std::vector<double> libraryS, readerS;
  for (int i = 0; i <= runs; ++i) {  // the first run of each warms up
    auto t0 = clockType::now();
    if (!libraryOnly(path, rom->size())) return fail("libarchive cannot extract the entry");
    auto t1 = clockType::now();
    Result<std::unique_ptr<InputFile>> file = InputFile::open(path);
    if (!file) return fail(file.error().message());
    Result<std::optional<archivedRom>> taken = takeRomFromArchive(**file, "bench", kLimit);
    auto t2 = clockType::now();
    if (!taken) return fail(taken.error().message());
    if (!*taken || !std::equal((**taken).data.begin(), (**taken).data.end(), rom->begin(), rom->end())) {
      return fail("the reader gives other bytes than the ROM");
    }
    if (i == 0) continue;
    libraryS.push_back(seconds(t0, t1));
    readerS.push_back(seconds(t1, t2));
  }
  std::printf("library %.3f s  reader %.3f s  (archive %.1f MiB, ROM %.1f MiB)\n", median(libraryS),
              median(readerS), static_cast<double>(std::filesystem::file_size(utf8Path(path))) / 1048576,
              static_cast<double>(rom->size()) / 1048576);
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::run(argc, argv); }
