#include "lib/port_files.h"

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>

#include "base/game.h"
#include "base/text.h"
#include "cia/cia.h"
#include "cia/cia_layout.h"
#include "lib/cia_reader.h"
#include "lib/dsrom.h"
#include "lib/writers.h"
#include "rom/manifest.h"
#include "romfs/ivfc.h"
#include "romfs/romfs.h"
#include "smdh/icon.h"
#include "threedsx/threedsx.h"

namespace corvane {
namespace {

constexpr std::string_view kCia = "a CIA";
constexpr std::string_view k3dsx = "a 3DSX";
constexpr std::string_view kSmdh = "an SMDH";

// What a file is, told by its magic, or "" when it is none of the kinds
// below. A CIA has no magic, but its header size field is always 0x2020.
// A DS ROM is told by its header's CRC-16, which every DS tool writes.
std::string_view fileKind(ByteView f) {
  auto at = [&](uint64_t off, std::string_view magic) {
    return inRange(f.size(), off, magic.size()) && asText(f.subspan(off, magic.size())) == magic;
  };
  if (at(0, "3DSX")) return k3dsx;
  if (at(0, "SMDH")) return kSmdh;
  if (at(kNcchMagicAt, "NCCH")) return "an NCCH (a CXI or an .app content)";
  if (at(kNcsdMagicAt, "NCSD")) return "an NCSD (a 3DS cartridge image)";
  if (at(0, "\x1F\x8B")) return "a gzip stream";
  if (at(0, "PK\x03\x04")) return "a ZIP archive";
  if (f.size() >= 4 && le32(f, kCiaHeaderSizeAt) == kCiaHeaderSize) return kCia;
  if (f.size() >= kDsHeaderCrcAt + 2 && le16(f, kDsHeaderCrcAt) == crc16(f.first(kDsHeaderCrcAt))) return "a DS ROM";
  return "";
}

// A file of a kind that is not the one wanted is named as what it is,
// before a check of the wanted kind would report a symptom of it.
Error checkKind(std::string_view what, ByteView f, std::string_view want) {
  const std::string_view kind = fileKind(f);
  if (kind.empty() || kind == want) return Error();
  return Error(std::string(what) + ": it is " + std::string(kind) + ", not " + std::string(want));
}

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

// Causes that the builder's own reading would report by a symptom ("cut
// short", "RomFS lies inside its header"), named here before parseCIA runs.
// `cia` is a CIA header at least long.
Error ciaBeforeParsing(ByteView cia) {
  // A CIA packed without an icon has a meta block of 0 bytes.
  if (le32(cia, kCiaMetaSizeAt) == 0) {
    return Error("CIA: it has no meta block (its meta size is 0); make the port's CIA with its icon");
  }
  Result<ciaSections> parts = ciaParts(cia);
  if (!parts) return Error();  // parseCIA names it
  ByteView ncch = parts->content;
  // The RomFS offset is 0 when there is none.
  if (ncch.size() >= kNcchHeaderSize && asText(ncch.subspan(kNcchMagicAt, 4)) == "NCCH" &&
      le32(ncch, kNcchRomfsOffsetAt) == 0) {
    return Error("CIA: its NCCH has no RomFS; make the port's CIA with one (any RomFS: the builder puts "
                 "the game's in its place)");
  }
  return Error();
}

// Whether an ExeFS header reads as plain data: each of its ten entries
// either all zero, or a name of printable ASCII filled with NULs whose file
// lies inside the ExeFS; the reserved bytes after the entries zero. An
// encrypted header is noise and fails at once. A header outside the head is
// left to the writer, which names that.
bool exefsLooksPlain(ByteView head, uint64_t exefs, uint64_t exefsSize) {
  if (!inRange(head.size(), exefs, kExefsHeaderSize)) return true;
  ByteView header = head.subspan(exefs, kExefsHeaderSize);
  const uint64_t files =
      exefsSize >= kExefsHeaderSize ? exefsSize - kExefsHeaderSize : head.size() - exefs - kExefsHeaderSize;
  for (uint64_t i = 0; i < kExefsEntries; ++i) {
    ByteView entry = header.subspan(kExefsEntrySize * i, kExefsEntrySize);
    ByteView name = entry.first(kExefsNameSize);
    const auto nul = std::find(name.begin(), name.end(), uint8_t{0});
    if (!std::all_of(name.begin(), nul, [](uint8_t c) { return c >= 0x20 && c < 0x7F; })) return false;
    if (!std::all_of(nul, name.end(), [](uint8_t c) { return c == 0; })) return false;
    if (nul == name.begin()) {
      if (!std::all_of(entry.begin(), entry.end(), [](uint8_t c) { return c == 0; })) return false;
      continue;
    }
    if (!inRange(files, le32(entry, kExefsFileOffsetAt), le32(entry, kExefsFileSizeAt))) return false;
  }
  ByteView reserved = header.subspan(kExefsReservedAt, kExefsReservedSize);
  return std::all_of(reserved.begin(), reserved.end(), [](uint8_t c) { return c == 0; });
}

// Facts the builder takes on trust, since its own CIA has them: the CIA has
// one content, and that NCCH is stored in plain. Each is named as the cause
// here, before parseCIA would name a symptom of it (an ExeFS that cannot be
// read, a content an installer cannot find). A CIA whose sections cannot be
// found is left to parseCIA, which names that.
Error ciaInvariants(ByteView cia) {
  Result<ciaSections> parts = ciaParts(cia);
  if (!parts) return Error();
  const ByteView ncch = parts->content;
  ByteView bitmap = cia.subspan(kCiaBitmapAt, kCiaBitmapSize);
  int named = 0;
  for (uint8_t b : bitmap) named += std::popcount(b);
  if (named != 1) {
    return Error("CIA: its content index bitmap names " + std::to_string(named) +
                 " contents, not exactly 1");
  }
  // The TMD's one content: the bitmap must name its index, and it must be
  // stored in plain. A TMD that cannot be read is left to the writer's own
  // checks.
  if (Result<tmdContent> content = tmdFirstContent(parts->tmd)) {
    const auto byte = std::find_if(bitmap.begin(), bitmap.end(), [](uint8_t b) { return b != 0; });
    const uint64_t index = static_cast<uint64_t>(byte - bitmap.begin()) * 8 + static_cast<uint64_t>(std::countl_zero(*byte));
    if (index != content->index) {
      return Error("CIA: its content index bitmap names content " + std::to_string(index) +
                   ", but the TMD's one content has index " + std::to_string(content->index));
    }
    if (content->type & kChunkEncrypted) {
      return Error("CIA: its TMD marks the content as encrypted; the builder writes plain data, so pack "
                   "the port unencrypted");
    }
  }
  // Without the no-crypto flag a 3DS decrypts the plain data the builder
  // writes into garbage.
  if (ncch.size() < kNcchHeaderSize) return Error();
  if ((ncch[kNcchCryptoFlagsAt] & kNcchNoCrypto) == 0) {
    return Error("CIA: its NCCH flags declare encryption (the no-crypto bit 0x04 of NCCH byte 0x18f "
                 "is clear); the builder writes plain data, so pack the port unencrypted");
  }
  // Flags that say plain over an ExeFS that is not: a packer that set the
  // flag but encrypted the content anyway.
  const uint64_t exefs = uint64_t{le32(ncch, kNcchExefsOffsetAt)} * static_cast<uint64_t>(kMediaUnit);
  const uint64_t exefsSize = uint64_t{le32(ncch, kNcchExefsSizeAt)} * static_cast<uint64_t>(kMediaUnit);
  if (!exefsLooksPlain(ncch, exefs, exefsSize)) {
    return Error("CIA: its NCCH looks encrypted: its ExeFS header does not read as plain data, though its "
                 "flags say it is not encrypted; the builder writes plain data, so pack the port unencrypted");
  }
  return Error();
}

}  // namespace

Error checkPortFiles(ByteView cia, ByteView threedsx, ByteView smdh, ByteView manifestText) {
  Result<manifest> m = parseManifest(manifestText);
  if (!m) return Error("manifest: " + m.error().message());
  if (m->empty()) return Error("manifest: it lists no files");
  if (Error err = checkKind(kSmdhTemplate, smdh, kSmdh)) return err;
  if (smdh.size() != kSmdhSize) {
    return Error(std::string(kSmdhTemplate) + ": it is " + std::to_string(smdh.size()) + " bytes, not " +
                 std::to_string(kSmdhSize));
  }
  if (Error err = checkKind("CIA", cia, kCia)) return err;
  if (Error err = checkKind("3DSX", threedsx, k3dsx)) return err;
  const Bytes probe = {'C', 'o', 'r', 'v', 'a', 'n', 'e'};
  const pieces romfs = buildRomFS({romFile{"probe.txt", probe}});
  if (cia.size() >= kCiaHeaderSize) {
    if (Error err = ciaBeforeParsing(cia)) return err;
  }
  if (Error err = ciaInvariants(cia)) return err;
  Result<ciaTemplate> parsed = parseCIA(cia);
  if (!parsed) return Error("CIA: " + parsed.error().message());
  // The builder passes the extended header and the TMD's fields to every
  // player unchanged, so a disagreement here would be in every CIA built.
  if (Error err = checkCiaAgrees(cia)) return Error("CIA: " + err.message());
  countingWriter sink;
  if (Error err = parsed->write(sink, romfs, smdh)) return Error("CIA: " + err.message());
  if (Error err = ciaComesBackUnchanged(cia)) return err;
  if (Error err = write3DSX(sink, threedsx, romfs, smdh)) return Error("3DSX: " + err.message());
  return Error();
}

}  // namespace corvane
