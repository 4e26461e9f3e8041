/*
 * Takes a ROM through three stages, reading its files, checking them and packing them, and ends at
 * the first error. buildFile ties the stages to the console, the embedded templates and the real
 * disk, while build works with whatever store, sink and disk it is given. The file list that
 * readNitroFS returns goes to verify before pack, so a refused ROM leaves no folder or output file
 * behind.
 */
#include "main/build.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/game.h"
#include "base/text.h"
#include "cia/cia.h"
#include "main/intake.h"
#include "main/platform.h"
#include "rom/dsicon.h"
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
  // Printed before the error is returned, so that what the report holds is seen even when the
  // check ends the build.
  print(report);
  return err;
}

// The packing and output stage: templates, icon, RomFS, then both files.
Error pack(ByteView rom, const std::vector<romFile>& files, const templateStore& templates,
           const std::string& folder, const lineSink& print, outputDisk& disk) {
  // Each template is fetched before makeFolders runs, so a template that fails ends the build with
  // the disk untouched.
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
    // An icon that cannot be read does not end the build: smdh then keeps the template's own icon.
    print("  (" + icon.error().message() + ": keeping the plain icon)\n");
  } else {
    iconPair icons = iconFromDS(*icon);
    *smdh = smdhWithIcon(*smdh, icons.largeIcon, icons.smallIcon);
  }

  print("Packing the game files\n");
  // Built once and written into both files. The producers below hold references to it and to the
  // templates, so a disk has to call them before writeFile returns.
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
  // The qualified name reaches the free function; a plain makeFolders would find this method and
  // call itself without end.
  Error makeFolders(const std::string& path) override { return corvane::makeFolders(path); }
  Error writeFile(const std::string& target, const producer& produce) override {
    return writeAtomically(target, produce);
  }
};

}  // namespace

outputDisk& realDisk() {
  // Made on the first call and kept until the program ends, so the reference stays valid.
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
  // A steady clock, so a change of the system time during the build cannot distort the seconds
  // printed.
  const clock::time_point start = clock::now();
  Result<FileBytes> rom = readRom(romPath, realInput(), printOut);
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
