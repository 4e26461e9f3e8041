#include "main/build.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "base/digest.h"
#include "base/game.h"
#include "cia/cia.h"
#include "main/atomic.h"
#include "main/platform.h"
#include "main/templates.h"
#include "rom/dsicon.h"
#include "rom/manifest.h"
#include "rom/nitrofs.h"
#include "romfs/romfs.h"
#include "smdh/icon.h"
#include "threedsx/threedsx.h"

namespace corvane {
namespace {

using clock = std::chrono::steady_clock;

// 512 MiB: comfortably above any DS cartridge, and the most the builder
// will hold in memory.
constexpr int64_t kMaxRomSize = 536870912;

// The verification stage: the ROM's files against the embedded manifest.
Error verify(const std::vector<romFile>& files, bool force) {
  Result<Bytes> text = templateFile(kManifestTemplate);
  if (!text) return text.error();
  Result<manifest> m = parseManifest(*text);
  if (!m) return m.error();
  std::string report;
  Error err = reportDifferences(files, *m, force, report);
  // A report made from digests the system failed to make would be false.
  if (Error fault = digestFault()) return fault;
  printOut(report);
  return err;
}

// The packing and output stage: templates, icon, RomFS, then both files.
Error pack(ByteView rom, const std::vector<romFile>& files, const std::string& romPath,
           const std::string& outFolder, clock::time_point start) {
  Result<Bytes> ciaBytes = templateFile(kCiaTemplate);
  if (!ciaBytes) return ciaBytes.error();
  Result<ciaTemplate> cia = parseCIA(*ciaBytes);
  if (!cia) return cia.error();
  Result<Bytes> threedsx = templateFile(k3dsxTemplate);
  if (!threedsx) return threedsx.error();
  Result<Bytes> smdh = templateFile(kSmdhTemplate);
  if (!smdh) return smdh.error();

  Result<dsIconImage> icon = dsIcon(rom);
  if (!icon) {
    printOut("  (" + icon.error().message() + ": keeping the plain icon)\n");
  } else {
    iconPair icons = iconFromDS(*icon);
    *smdh = smdhWithIcon(*smdh, icons.largeIcon, icons.smallIcon);
  }

  printOut("Packing the game files\n");
  const pieces romfs = buildRomFS(files);

  const std::string folder = outFolder.empty() ? folderOf(romPath) : outFolder;
  if (Error err = makeFolders(folder)) return err;

  const std::string ciaPath = joinPath(folder, kCiaFile);
  printOut("Writing " + ciaPath + "\n");
  // The CIA carries digests; one the system failed to make keeps the file
  // from taking its name.
  if (Error err = writeAtomically(ciaPath, [&](Writer& w) {
        if (Error written = cia->write(w, romfs, *smdh)) return written;
        return digestFault();
      })) {
    return err;
  }
  const std::string threedsxPath = joinPath(folder, k3dsxFile);
  printOut("Writing " + threedsxPath + "\n");
  if (Error err = writeAtomically(threedsxPath, [&](Writer& w) {
        return write3DSX(w, *threedsx, romfs, *smdh);
      })) {
    return err;
  }

  const double seconds = std::chrono::duration<double>(clock::now() - start).count();
  char done[64];
  std::snprintf(done, sizeof done, "\nDone in %.1f s.\n", seconds);
  printOut(done);
  printOut(std::string("Install ") + kCiaFile + " with FBI (it appears on the HOME menu),\n");
  printOut(std::string("or copy ") + k3dsxFile + " to the SD card's 3ds folder for the Homebrew Launcher.\n");
  return Error();
}

}  // namespace

Error build(const std::string& romPath, const std::string& outFolder, bool force) {
  const clock::time_point start = clock::now();

  Result<int64_t> size = fileSize(romPath);
  if (!size) return Error("cannot open " + romPath + ": " + size.error().message());
  const std::string name = baseName(romPath);
  if (*size > kMaxRomSize) return Error(name + " is too big to be a DS ROM");

  printOut("Reading " + name + "\n");
  Result<FileBytes> rom = readWholeFile(romPath, kMaxRomSize);
  if (!rom) return rom.error();
  // A file that grew after its size was taken, or a device that never ends.
  if (static_cast<int64_t>(rom->size()) > kMaxRomSize) return Error(name + " is too big to be a DS ROM");

  printOut(std::string("Checking that it is ") + kGameName + "\n");
  Result<std::vector<romFile>> files = readNitroFS(*rom);
  if (!files) return files.error();

  if (Error err = verify(*files, force)) return err;
  return pack(*rom, *files, romPath, outFolder, start);
}

}  // namespace corvane
