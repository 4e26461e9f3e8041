#include "lib/port_files.h"

#include <algorithm>
#include <string>

#include "base/game.h"
#include "base/text.h"
#include "cia/cia.h"
#include "fixtures/cia_reader.h"
#include "fixtures/writers.h"
#include "rom/manifest.h"
#include "romfs/romfs.h"
#include "smdh/icon.h"
#include "threedsx/threedsx.h"

namespace corvane {
namespace {

Error ciaComesBackUnchanged(ByteView cia) {
  Result<ciaTemplate> parsed = parseCIA(cia);
  if (!parsed) return Error("CIA: " + parsed.error().message());
  Result<ByteView> level3 = testing::ciaLevel3(cia);
  if (!level3) return Error("CIA: its RomFS: " + level3.error().message());
  Result<ByteView> icon = testing::ciaIcon(cia);
  if (!icon) return Error("CIA: its icon: " + icon.error().message());
  pieces romfs;
  romfs.add(*level3);
  testing::recordingWriter out;
  if (Error err = parsed->write(out, romfs, *icon)) return Error("CIA: " + err.message());
  // Bytes after the meta are ignored by the builder, and here too.
  const ByteView again(out.bytes);
  if (again.size() > cia.size()) {
    return Error("CIA: written back with its own RomFS and icon it grows to " +
                 std::to_string(again.size()) + " bytes");
  }
  const auto [at, _] = std::mismatch(again.begin(), again.end(), cia.begin());
  if (at != again.end()) {
    return Error("CIA: written back with its own RomFS and icon it differs at byte " +
                 hexNumber(static_cast<uint64_t>(at - again.begin())));
  }
  return Error();
}

}  // namespace

Error checkPortFiles(ByteView cia, ByteView threedsx, ByteView smdh, ByteView manifestText) {
  Result<manifest> m = parseManifest(manifestText);
  if (!m) return Error("manifest: " + m.error().message());
  if (m->empty()) return Error("manifest: it lists no files");
  if (smdh.size() != kSmdhSize) {
    return Error(std::string(kSmdhTemplate) + ": it is " + std::to_string(smdh.size()) + " bytes, not " +
                 std::to_string(kSmdhSize));
  }
  const Bytes probe = {'C', 'o', 'r', 'v', 'a', 'n', 'e'};
  const pieces romfs = buildRomFS({romFile{"probe.txt", probe}});
  Result<ciaTemplate> parsed = parseCIA(cia);
  if (!parsed) return Error("CIA: " + parsed.error().message());
  testing::countingWriter sink;
  if (Error err = parsed->write(sink, romfs, smdh)) return Error("CIA: " + err.message());
  if (Error err = ciaComesBackUnchanged(cia)) return err;
  if (Error err = write3DSX(sink, threedsx, romfs, smdh)) return Error("3DSX: " + err.message());
  return Error();
}

}  // namespace corvane
