#include "main/build.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "base/game.h"
#include "cia/cia.h"
#include "main/platform.h"
#include "rom/dsicon.h"
#include "rom/manifest.h"
#include "rom/nitrofs.h"
#include "rom/zip.h"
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
  print("Writing " + ciaPath + "\n");
  if (Error err = disk.writeFile(ciaPath, [&](Writer& w) { return cia->write(w, romfs, *smdh); })) {
    return err;
  }
  const std::string threedsxPath = joinPath(folder, k3dsxFile);
  print("Writing " + threedsxPath + "\n");
  return disk.writeFile(threedsxPath, [&](Writer& w) { return write3DSX(w, *threedsx, romfs, *smdh); });
}

class systemDisk final : public outputDisk {
 public:
  Error makeFolders(const std::string& path) override { return corvane::makeFolders(path); }
  Error writeFile(const std::string& target, const producer& produce) override {
    return writeAtomically(target, produce);
  }
};

// Players keep ROMs in archives. A ZIP archive's one ROM takes the
// archive's place in `file`, whose buffer is released then, so that memory
// holds at most the archive and the ROM at once; any other archive is named
// and refused. A file that carries the game's code where a DS ROM has it is
// a ROM whatever its first bytes are, so no cartridge image, changed or
// not, is ever taken for an archive.
Error unpackArchive(FileBytes& file, const std::string& name) {
  if (hasGameCode(file)) return Error();
  const archiveKind kind = archiveKindOf(file);
  if (kind == archiveKind::none) return Error();
  if (kind != archiveKind::zip) {
    return Error(name + " is " + archiveKindText(kind) + ": take the .nds file out of it first");
  }
  Result<zippedFile> rom = takeRomFromZip(file, name, kMaxRomSize);
  if (!rom) return rom.error();
  printOut("  (taking " + rom->name + " from the archive)\n");
  file = std::move(rom->data);
  return Error();
}

// The intake's reads: the ROM's status, the whole file, and the ROM taken
// out of an archive. Prints "Reading ..." once the ROM is found.
Result<FileBytes> readRom(const std::string& romPath) {
  Result<fileInfo> status = fileStatus(romPath);
  if (!status) return Error("cannot open " + romPath + ": " + status.error().message());
  const std::string name = baseName(romPath);
  // Reading a folder fails in each system's own words ("Is a directory",
  // "Access is denied"), which do not tell a player what went wrong. The
  // whole path names it: the last element of a drive's root is nothing.
  if (status->folder) return Error(romPath + " is a folder, not a DS ROM");
  if (status->size > kMaxRomSize) return Error(name + " is too big to be a DS ROM");

  printOut("Reading " + name + "\n");
  Result<FileBytes> rom = readWholeFile(romPath, kMaxRomSize);
  if (!rom) return rom.error();
  // A file that grew after its size was taken, or a device that never ends.
  if (static_cast<int64_t>(rom->size()) > kMaxRomSize) return Error(name + " is too big to be a DS ROM");
  if (Error err = unpackArchive(*rom, name)) return err;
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
