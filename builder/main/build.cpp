#include "main/build.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/game.h"
#include "base/text.h"
#include "cia/cia.h"
#include "main/platform.h"
#include "rom/archive.h"
#include "rom/dsicon.h"
#include "rom/foreign.h"
#include "rom/manifest.h"
#include "rom/nitrofs.h"
#include "romfs/romfs.h"
#include "smdh/icon.h"
#include "threedsx/threedsx.h"

namespace corvane {
namespace {

using clock = std::chrono::steady_clock;

// The verification stage: the ROM's files against the manifest.
Error verify(const std::vector<romFile>& files, const templateStore& templates, bool force,
             const lineSink& print) {
  Result<Bytes> text = templates.get(kManifestTemplate);
  if (!text) return text.error();
  Result<manifest> m = parseManifest(*text);
  if (!m) return m.error();
  std::string report;
  Error err = reportDifferences(files, *m, force, report);
  print(report);
  return err;
}

// The packing and output stage: templates, icon, RomFS, then both files.
Error pack(ByteView rom, const std::vector<romFile>& files, const templateStore& templates,
           const std::string& folder, const lineSink& print, outputDisk& disk) {
  Result<Bytes> ciaBytes = templates.get(kCiaTemplate);
  if (!ciaBytes) return ciaBytes.error();
  Result<ciaTemplate> cia = parseCIA(*ciaBytes);
  if (!cia) return cia.error();
  Result<Bytes> threedsx = templates.get(k3dsxTemplate);
  if (!threedsx) return threedsx.error();
  Result<Bytes> smdh = templates.get(kSmdhTemplate);
  if (!smdh) return smdh.error();

  Result<dsIconImage> icon = dsIcon(rom);
  if (!icon) {
    print("  (" + icon.error().message() + ": keeping the plain icon)\n");
  } else {
    iconPair icons = iconFromDS(*icon);
    *smdh = smdhWithIcon(*smdh, icons.largeIcon, icons.smallIcon);
  }

  print("Packing the game files\n");
  const pieces romfs = buildRomFS(files);

  if (Error err = disk.makeFolders(folder)) return err;

  const std::string ciaPath = joinPath(folder, kCiaFile);
  print("Writing " + shownName(ciaPath, nameOrigin::disk) + "\n");
  if (Error err = disk.writeFile(ciaPath, [&](Writer& w) { return cia->write(w, romfs, *smdh); })) {
    return err;
  }
  const std::string threedsxPath = joinPath(folder, k3dsxFile);
  print("Writing " + shownName(threedsxPath, nameOrigin::disk) + "\n");
  return disk.writeFile(threedsxPath, [&](Writer& w) { return write3DSX(w, *threedsx, romfs, *smdh); });
}

class systemDisk final : public outputDisk {
 public:
  Error makeFolders(const std::string& path) override { return corvane::makeFolders(path); }
  Error writeFile(const std::string& target, const producer& produce) override {
    return writeAtomically(target, produce);
  }
};

// Players keep ROMs in archives. Returns the ROM taken out of the archive
// at `path`, or nothing when the file is no archive; then it is read as a
// ROM, as before. The archive is read piece by piece from its file and its
// ROM decompressed straight into the ROM's buffer. A file that carries the
// game's code where a DS ROM has it is a ROM whatever its first bytes are,
// so no cartridge image, changed or not, is ever taken for an archive.
// Anything but a regular file (a pipe, a device) is refused as it is opened.
Result<std::optional<archivedRom>> fromArchive(const std::string& path, const std::string& name,
                                               const std::function<void()>& isArchive) {
  Result<std::unique_ptr<InputFile>> file = InputFile::open(path);
  if (!file) return file.error();
  uint8_t head[512];
  size_t got = 0;
  while (got < sizeof head) {
    Result<size_t> n = (*file)->read(MutableByteView(head).subspan(got));
    if (!n || *n == 0) break;
    got += *n;
  }
  if (hasGameCode(ByteView(head, got))) return std::optional<archivedRom>();
  if (Error err = (*file)->seek(0)) return err;
  return takeRomFromArchive(**file, name, kMaxRomSize, isArchive);
}

// The intake's reads: the ROM's status, the whole file, and the ROM taken
// out of an archive. Prints "Reading ..." once the ROM is found.
Result<FileBytes> readRom(const std::string& romPath) {
  Result<fileInfo> status = fileStatus(romPath);
  if (!status) return Error("cannot open " + shownName(romPath, nameOrigin::disk) + ": " + status.error().message());
  const std::string name = shownName(baseName(romPath), nameOrigin::disk);
  // Reading a folder fails in each system's own words ("Is a directory",
  // "Access is denied"), which do not tell a player what went wrong. The
  // whole path names it: the last element of a drive's root is nothing.
  if (status->folder) return Error(shownName(romPath, nameOrigin::disk) + " is a folder, not a DS ROM");

  // An archive may be larger than the ROM it holds: only what comes out of
  // it is held to the ROM's limit.
  bool announced = false;
  const auto announce = [&] {
    printOut("Reading " + name + "\n");
    announced = true;
  };
  Result<std::optional<archivedRom>> archived = fromArchive(romPath, baseName(romPath), announce);
  if (!archived) {
    if (!announced) announce();
    return archived.error();
  }
  if (*archived) {
    printOut("  (taking " + (*archived)->name + " from the archive)\n");
    return std::move((*archived)->data);
  }
  if (status->size > kMaxRomSize) return Error(name + " is too big to be a DS ROM");
  printOut("Reading " + name + "\n");
  Result<FileBytes> rom = readWholeFile(romPath, kMaxRomSize);
  if (!rom) return rom.error();
  // A file that grew after its size was taken, or a device that never ends.
  if (static_cast<int64_t>(rom->size()) > kMaxRomSize) return Error(name + " is too big to be a DS ROM");
  // Neither the game's ROM nor an archive: a file that is plainly no DS ROM
  // is named for what it is; anything else goes on to the ROM reader, whose
  // words say what is wrong with it.
  if (Error err = notADsRom(*rom, baseName(romPath), name)) return err;
  return rom;
}

}  // namespace

outputDisk& realDisk() {
  static systemDisk disk;
  return disk;
}

Error build(ByteView rom, const templateStore& templates, bool force, const std::string& folder,
            const lineSink& print, outputDisk& disk) {
  print(std::string("Checking that it is ") + kGameName + "\n");
  Result<std::vector<romFile>> files = readNitroFS(rom);
  if (!files) return files.error();

  if (Error err = verify(*files, templates, force, print)) return err;
  return pack(rom, *files, templates, folder, print, disk);
}

Error buildFile(const std::string& romPath, const std::string& outFolder, bool force) {
  const clock::time_point start = clock::now();
  Result<FileBytes> rom = readRom(romPath);
  if (!rom) return rom.error();

  const std::string folder = outFolder.empty() ? folderOf(romPath) : outFolder;
  if (Error err = build(*rom, embeddedTemplates(), force, folder, printOut, realDisk())) return err;

  const double seconds = std::chrono::duration<double>(clock::now() - start).count();
  char done[64];
  std::snprintf(done, sizeof done, "\nDone in %.1f s.\n", seconds);
  printOut(done);
  printOut(std::string("Install ") + kCiaFile + " with FBI (it appears on the HOME menu),\n");
  printOut(std::string("or copy ") + k3dsxFile + " to the SD card's 3ds folder for the Homebrew Launcher.\n");
  return Error();
}

}  // namespace corvane
