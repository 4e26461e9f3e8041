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

// The CIA's content where the section sizes in its header put it: the
// header, the certificate chain, the ticket and the TMD each end on the next
// 64-byte boundary. Empty when the CIA is too short for it.
ByteView contentOf(ByteView cia) {
  uint64_t at = 0;
  for (uint64_t sizeField : {0x00, 0x08, 0x0C, 0x10}) {
    at = static_cast<uint64_t>(align64(static_cast<int64_t>(at + le32(cia, sizeField))));
  }
  const uint64_t size = le64(cia, 0x18);
  if (!inRange(cia.size(), at, size)) return {};
  return cia.subspan(at, size);
}

// Two facts the builder takes on trust, since its own CIA has them: the CIA
// has one content, and that NCCH is stored in plain. Each is named as the
// cause here, before parseCIA would name a symptom of it (an ExeFS that
// cannot be read).
Error ciaInvariants(ByteView cia) {
  // Shorter than its header with the bitmap: parseCIA says so.
  if (cia.size() < 0x2020) return Error();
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
  const ByteView ncch = contentOf(cia);
  if (ncch.size() > kCryptoFlags && (ncch[kCryptoFlags] & kNoCrypto) == 0) {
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
  if (Error err = ciaInvariants(cia)) return err;
  Result<ciaTemplate> parsed = parseCIA(cia);
  if (!parsed) return Error("CIA: " + parsed.error().message());
  countingWriter sink;
  if (Error err = parsed->write(sink, romfs, smdh)) return Error("CIA: " + err.message());
  if (Error err = ciaComesBackUnchanged(cia)) return err;
  if (Error err = write3DSX(sink, threedsx, romfs, smdh)) return Error("3DSX: " + err.message());
  return Error();
}

}  // namespace corvane
