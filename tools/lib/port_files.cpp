#include "lib/port_files.h"

#include <algorithm>
#include <bit>
#include <string>

#include "base/game.h"
#include "base/text.h"
#include "cia/cia.h"
#include "lib/cia_reader.h"
#include "lib/writers.h"
#include "rom/manifest.h"
#include "romfs/romfs.h"
#include "smdh/icon.h"
#include "threedsx/threedsx.h"

namespace corvane {
namespace {

Error ciaComesBackUnchanged(ByteView cia) {
  Result<ciaTemplate> parsed = parseCIA(cia);
  if (!parsed) return Error("CIA: " + parsed.error().message());
  Result<ByteView> level3 = ciaLevel3(cia);
  if (!level3) return Error("CIA: its RomFS: " + level3.error().message());
  Result<ByteView> icon = ciaIcon(cia);
  if (!icon) return Error("CIA: its icon: " + icon.error().message());
  pieces romfs;
  romfs.add(*level3);
  recordingWriter out;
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

// Two facts the builder takes on trust, since its own CIA has them: the CIA
// has one content, and that NCCH is stored in plain. Each is named as the
// cause here, before a symptom of it (an ExeFS that cannot be read) would be.
// `parsed` is what parseCIA made of `cia`, which is therefore at least a
// header with its bitmap long, and whose NCCH head holds the whole header.
Error ciaInvariants(ByteView cia, const ciaTemplate& parsed) {
  // The content index bitmap: 0x2000 bytes at 0x20, one bit a content index,
  // index 0 in the top bit of the first byte.
  int named = 0;
  for (uint8_t b : cia.subspan(0x20, 0x2000)) named += std::popcount(b);
  if (named != 1) {
    return Error("CIA: its content index bitmap names " + std::to_string(named) +
                 " contents, not exactly 1");
  }
  // NCCH byte 0x18F holds the encryption flags; bit 0x04 says the content is
  // not encrypted. Without it a 3DS decrypts the plain data the builder
  // writes into garbage.
  constexpr uint64_t kCryptoFlags = 0x18F;
  constexpr uint8_t kNoCrypto = 0x04;
  if ((parsed.ncchHead[kCryptoFlags] & kNoCrypto) == 0) {
    return Error("CIA: its NCCH flags declare encryption (the no-crypto bit 0x04 of NCCH byte 0x18f "
                 "is clear); the builder writes plain data, so pack the port unencrypted");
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
  if (Error err = ciaInvariants(cia, *parsed)) return err;
  countingWriter sink;
  if (Error err = parsed->write(sink, romfs, smdh)) return Error("CIA: " + err.message());
  if (Error err = ciaComesBackUnchanged(cia)) return err;
  if (Error err = write3DSX(sink, threedsx, romfs, smdh)) return Error("3DSX: " + err.message());
  return Error();
}

}  // namespace corvane
