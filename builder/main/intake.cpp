#include "main/intake.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "rom/archive.h"
#include "rom/foreign.h"

namespace corvane {
namespace {

class systemInput final : public inputDisk {
 public:
  Result<openedPath> open(const std::string& path) override {
    Result<std::unique_ptr<InputFile>> file = InputFile::open(path);
    if (!file) return file.error();
    const fileKind kind = (*file)->kind();
    return openedPath{kind, std::move(*file)};
  }
};

// The cartridge header's first bytes, which hold the game code.
constexpr size_t kHeadSize = 512;

Error tooBig(const std::string& shown) { return Error(shown + " is too big to be a DS ROM"); }

// Players keep ROMs in archives. Returns the ROM taken out of the archive
// that `file` holds, or nothing when the file is no archive; then it is read
// as a ROM. A file that carries the game's code where a DS ROM has it is a
// ROM whatever its first bytes are, so no cartridge image, changed or not,
// is ever taken for an archive.
Result<std::optional<archivedRom>> fromArchive(Reader& file, const std::string& name, int64_t limit,
                                               const std::function<void()>& isArchive) {
  uint8_t head[kHeadSize];
  size_t got = 0;
  while (got < sizeof head) {
    Result<size_t> n = file.read(MutableByteView(head).subspan(got));
    if (!n) return n.error();
    if (*n == 0) break;
    got += *n;
  }
  if (hasGameCode(ByteView(head, got))) return std::optional<archivedRom>();
  if (Error err = file.seek(0)) return err;
  return takeRomFromArchive(file, name, limit, isArchive);
}

// The whole of `file`, from its start, but never more than `limit` + 1
// bytes, so that a file longer than the limit is told without holding all
// of it. The size that the file's handle told sizes the buffer at once; a
// file that turns out longer (it grew, or the system did not know its size)
// is read on in growing steps.
Result<FileBytes> readWhole(Reader& file, int64_t limit) {
  if (Error err = file.seek(0)) return err;
  const auto noMemory = [] { return Error(std::string(kOutOfMemory)); };
  FileBytes data;
  const int64_t size = file.size();
  if (size > 0 && size <= limit && !data.resize(static_cast<size_t>(size) + 1)) return noMemory();
  const size_t cap = static_cast<size_t>(limit) + 1;
  size_t used = 0;
  while (used < cap) {
    if (used == data.size() && !data.resize(std::min(cap, used + std::max<size_t>(65536, used / 2)))) {
      return noMemory();
    }
    Result<size_t> n = file.read(MutableByteView(data.data() + used, data.size() - used));
    if (!n) return n.error();
    if (*n == 0) break;
    used += *n;
  }
  (void)data.resize(used);  // a buffer never lacks memory to shrink
  return data;
}

}  // namespace

inputDisk& realInput() {
  static systemInput disk;
  return disk;
}

Result<FileBytes> readRom(const std::string& romPath, inputDisk& disk, const lineSink& print,
                          int64_t limit) {
  Result<openedPath> opened = disk.open(romPath);
  if (!opened) return Error("cannot open " + shownName(romPath, nameOrigin::disk) + ": " + opened.error().message());
  // The file's own name, and the form in which the lines show it.
  const std::string name = baseName(romPath);
  const std::string shown = shownName(name, nameOrigin::disk);
  // Reading a folder fails in each system's own words ("Is a directory",
  // "Access is denied"), which do not tell a player what went wrong. The
  // whole path names it: the last element of a drive's root is nothing.
  if (opened->kind == fileKind::folder) {
    return Error(shownName(romPath, nameOrigin::disk) + " is a folder, not a DS ROM");
  }

  bool announced = false;
  const auto announce = [&] {
    if (!announced) print("Reading " + shown + "\n");
    announced = true;
  };
  if (opened->kind != fileKind::file) {
    announce();
    return notAFile(romPath);
  }
  Reader& file = *opened->file;
  // An archive may be larger than the ROM it holds: only what comes out of
  // it is held to the ROM's limit.
  Result<std::optional<archivedRom>> archived = fromArchive(file, name, limit, announce);
  if (!archived) {
    announce();
    return archived.error();
  }
  if (*archived) {
    print("  (taking " + (*archived)->name + " from the archive)\n");
    return std::move((*archived)->data);
  }
  if (file.size() > limit) return tooBig(shown);
  announce();
  Result<FileBytes> rom = readWhole(file, limit);
  if (!rom) return rom.error();
  // A file that grew after its size was taken.
  if (static_cast<int64_t>(rom->size()) > limit) return tooBig(shown);
  // Neither the game's ROM nor an archive: a file that is plainly no DS ROM
  // is named for what it is; anything else goes on to the ROM reader, whose
  // words say what is wrong with it.
  if (Error err = notADsRom(*rom, name, shown)) return err;
  return rom;
}

}  // namespace corvane
