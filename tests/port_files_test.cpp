#include "lib/port_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/digest.h"
#include "base/text.h"
#include "cia/cia_layout.h"
#include "lib/demo_rom.h"
#include "lib/gzip.h"
#include "lib/standin_3dsx.h"
#include "lib/standin_cia.h"
#include "lib/standin_smdh.h"

namespace corvane {
namespace {

struct portFiles {
  Bytes cia, threedsx, smdh, manifestText;
};

portFiles standIns() {
  portFiles f;
  f.smdh = makeStandInSmdh();
  f.cia = makeStandInCIA(f.smdh);
  f.threedsx = makeStandIn3DSX(f.smdh);
  const std::string text = "0123456789abcdef0123456789abcdef01234567 4 a.bin\n";
  f.manifestText.assign(text.begin(), text.end());
  return f;
}

// Where the stand-in CIA keeps the fields the cases change. Its sections:
// header 0x2020 bytes, certificate chain at 0x2040, ticket at 0x2a40, TMD at
// 0x2dc0 (its header at 0x2f00), NCCH at 0x3900.
constexpr size_t kTmdAt = 0x2F00;
// The TMD's one content chunk record.
constexpr size_t kChunkAt = kTmdAt + kTmdHeaderSize;
constexpr size_t kNcchAt = 0x3900;
// The NCCH's ExeFS follows its extended header.
constexpr size_t kExefsAt = kNcchAt + kExheaderAt + kExheaderSize;

// The TMD's two digests over its content chunk, made right again after a
// case changed the chunk, so that only the change itself is at fault.
void rehashTmd(Bytes& cia) {
  const Sha256Digest chunk = *sha256(ByteView(cia).subspan(kChunkAt, kTmdChunkSize));
  putBytes(cia, kTmdAt + kTmdInfo0HashAt, chunk);
  const Sha256Digest info = *sha256(ByteView(cia).subspan(kTmdAt + kTmdInfoRecordsAt, kTmdInfoRecordsSize));
  putBytes(cia, kTmdAt + kTmdInfoHashAt, info);
}

// Each case breaks one file the way a port's build could; the error must
// name the file and the cause, and a CIA whose digests the builder would
// write otherwise must be caught before it is laid into the builder.
TEST(PortFiles, BrokenFilesAreRefusedByName) {
  // The ExeFS superblock hash; and the extended header's hash, which the
  // builder keeps, so that a change there leaves the TMD's digest of the
  // content stale.
  constexpr size_t kExefsHashAt = kNcchAt + kNcchExefsHashAt, kExheaderHashAt = kNcchAt + kNcchExheaderHashAt;
  constexpr size_t kCryptoFlagsAt = kNcchAt + kNcchCryptoFlagsAt;
  constexpr size_t kRomfsOffsetAt = kNcchAt + kNcchRomfsOffsetAt;
  // The content index bitmap, index 0 in the top bit.
  constexpr size_t kBitmapAt = kCiaBitmapAt, kBitmapEnd = kCiaBitmapAt + kCiaBitmapSize;
  // The meta, with the icon at its end, ends the CIA.
  const uint64_t kCiaSize = standIns().cia.size();
  const std::string kEncrypted =
      "CIA: its NCCH flags declare encryption (the no-crypto bit 0x04 of NCCH byte 0x18f is "
      "clear); the builder writes plain data, so pack the port unencrypted";
  const std::string kTmdEncrypted =
      "CIA: its TMD marks the content as encrypted; the builder writes plain data, so pack the port "
      "unencrypted";
  const std::string kLooksEncrypted =
      "CIA: its NCCH looks encrypted: its ExeFS header does not read as plain data, though its flags say "
      "it is not encrypted; the builder writes plain data, so pack the port unencrypted";
  // The noise an encrypted extended header and ExeFS would be.
  auto scramble = [](Bytes& cia) {
    for (size_t i = kNcchAt + kNcchHeaderSize; i < kNcchAt + 0x2000; ++i) cia[i] ^= static_cast<uint8_t>(i * 131 + 7);
  };
  struct Case {
    const char* name;
    std::function<void(portFiles&)> breakIt;
    std::string wantError;  // the whole message; none for files that pass
  };
  const Case kCases[] = {
      {"the stand-ins", [](portFiles&) {}, ""},
      {"empty manifest", [](portFiles& f) { f.manifestText.clear(); },
       "manifest: it lists no files"},
      {"bad manifest line", [](portFiles& f) {
         const std::string line = "0123456789abcdef0123456789abcdef01234567 four a.bin\n";
         f.manifestText.assign(line.begin(), line.end());
       },
       "manifest: manifest line 1: bad size \"four\""},
      {"short SMDH", [](portFiles& f) { f.smdh.resize(14000); },
       "icon.smdh: it is 14000 bytes, not 14016"},
      {"CIA cut short", [](portFiles& f) { f.cia.pop_back(); }, "CIA: template CIA cut short"},
      {"CIA shorter than its header", [](portFiles& f) { f.cia.resize(0x2000); }, "CIA: template CIA too small"},
      // Plain data under flags that say encrypted: a 3DS would decrypt it.
      {"flags say encrypted", [&](portFiles& f) { f.cia[kCryptoFlagsAt] &= ~kNcchNoCrypto; }, kEncrypted},
      // Really encrypted: the extended header and the ExeFS are noise, so
      // the icon cannot be found; the cause is named, not that symptom.
      {"encrypted NCCH",
       [&](portFiles& f) {
         f.cia[kCryptoFlagsAt] &= ~kNcchNoCrypto;
         scramble(f.cia);
       },
       kEncrypted},
      // Encrypted although the flags say plain: the builder itself would
      // say "template ExeFS has no icon".
      {"encrypted NCCH under no-crypto flags", [&](portFiles& f) { scramble(f.cia); }, kLooksEncrypted},
      {"ExeFS entry with a name of control bytes", [&](portFiles& f) { f.cia[kExefsAt + kExefsEntrySize] = 0x01; },
       kLooksEncrypted},
      {"TMD content type encrypted",
       [&](portFiles& f) {
         f.cia[kChunkAt + kChunkTypeAt + 1] |= kChunkEncrypted;
         rehashTmd(f.cia);
       },
       kTmdEncrypted},
      {"bitmap names no content", [&](portFiles& f) { f.cia[kBitmapAt] = 0; },
       "CIA: its content index bitmap names 0 contents, not exactly 1"},
      {"bitmap names contents 0 and 1", [&](portFiles& f) { f.cia[kBitmapAt] = 0xC0; },
       "CIA: its content index bitmap names 2 contents, not exactly 1"},
      {"bitmap also names the last index", [&](portFiles& f) { f.cia[kBitmapEnd - 1] = 0x01; },
       "CIA: its content index bitmap names 2 contents, not exactly 1"},
      // One bit, but not the TMD's content: an installer installs nothing.
      {"bitmap names content 5", [&](portFiles& f) { f.cia[kBitmapAt] = 0x04; },
       "CIA: its content index bitmap names content 5, but the TMD's one content has index 0"},
      {"bitmap names the last index", [&](portFiles& f) {
         f.cia[kBitmapAt] = 0;
         f.cia[kBitmapEnd - 1] = 0x01;
       },
       "CIA: its content index bitmap names content 65535, but the TMD's one content has index 0"},
      {"TMD's content has index 1",
       [&](portFiles& f) {
         putBe16(f.cia, kChunkAt + kChunkIndexAt, 1);
         rehashTmd(f.cia);
       },
       "CIA: its content index bitmap names content 0, but the TMD's one content has index 1"},
      {"bitmap and TMD both name content 5",
       [&](portFiles& f) {
         f.cia[kBitmapAt] = 0x04;
         putBe16(f.cia, kChunkAt + kChunkIndexAt, 5);
         rehashTmd(f.cia);
       },
       ""},
      // A CIA packed without an icon: the builder itself would say "template
      // CIA cut short".
      {"no meta block", [](portFiles& f) { putLe32(f.cia, kCiaMetaSizeAt, 0); },
       "CIA: it has no meta block (its meta size is 0); make the port's CIA with its icon"},
      // The builder itself would say "template NCCH RomFS lies inside its header".
      {"NCCH without a RomFS", [&](portFiles& f) { putLe32(f.cia, kRomfsOffsetAt, 0); },
       "CIA: its NCCH has no RomFS; make the port's CIA with one (any RomFS: the builder puts the "
       "game's in its place)"},
      // Fields a title packer makes agree, which the builder passes to
      // every player unchanged. The first also leaves the TMD's digest of
      // the content stale; the cause is named, not that symptom.
      {"access descriptor allows no ideal processor",
       [&](portFiles& f) { f.cia[kNcchAt + kExheaderAt + kExheaderDescAciAt + kAciProcessorFlagsAt] &= 0xFC; },
       "CIA: extended header asks for ideal processor 0, which its access descriptor does not allow (it "
       "allows 0x0), so a 3DS refuses to start the title"},
      {"TMD save data size unlike the extended header's",
       [&](portFiles& f) { putLe32(f.cia, kTmdAt + kTmdSaveDataSizeAt, 0); },
       "CIA: TMD save data size is 0 bytes, not the extended header's 524288"},
      {"stale ExeFS hash", [](portFiles& f) { f.cia[kExefsHashAt] ^= 1; },
       "CIA: written back with its own RomFS and icon it differs at byte 0x3ac0"},
      // 0xA4 into the TMD's header, the digest of its info records.
      {"stale TMD", [](portFiles& f) { f.cia[kExheaderHashAt] ^= 1; },
       "CIA: written back with its own RomFS and icon it differs at byte 0x2fa4"},
      // The meta's last byte, the icon's last.
      {"meta icon unlike the ExeFS icon", [](portFiles& f) { f.cia[f.cia.size() - 1] ^= 1; },
       "CIA: written back with its own RomFS and icon it differs at byte " + hexNumber(kCiaSize - 1)},
      {"not a 3DSX", [](portFiles& f) { f.threedsx[0] = 'X'; }, "3DSX: template 3DSX has no extended header"},
      // Files given for the wrong option, named by what they are.
      {"3DSX as the CIA", [](portFiles& f) { f.cia = f.threedsx; }, "CIA: it is a 3DSX, not a CIA"},
      {"SMDH as the CIA", [](portFiles& f) { f.cia = f.smdh; }, "CIA: it is an SMDH, not a CIA"},
      {"the CIA's NCCH as the CIA",
       [&](portFiles& f) { f.cia.erase(f.cia.begin(), f.cia.begin() + kNcchAt); },
       "CIA: it is an NCCH (a CXI or an .app content), not a CIA"},
      {"3DS cartridge image as the CIA",
       [&](portFiles& f) {
         f.cia.erase(f.cia.begin(), f.cia.begin() + kNcchAt);
         putBytes(f.cia, kNcsdMagicAt, asBytes("NCSD"));
       },
       "CIA: it is an NCSD (a 3DS cartridge image), not a CIA"},
      {"compressed CIA as the CIA", [](portFiles& f) { f.cia = *gzip(f.cia); },
       "CIA: it is a gzip stream, not a CIA"},
      {"ZIP archive as the CIA", [](portFiles& f) { putBytes(f.cia, 0, asBytes("PK\x03\x04")); },
       "CIA: it is a ZIP archive, not a CIA"},
      {"DS ROM as the CIA", [](portFiles& f) { f.cia = makeDemoRom(); }, "CIA: it is a DS ROM, not a CIA"},
      {"CIA as the 3DSX", [](portFiles& f) { f.threedsx = f.cia; }, "3DSX: it is a CIA, not a 3DSX"},
      {"SMDH as the 3DSX", [](portFiles& f) { f.threedsx = f.smdh; }, "3DSX: it is an SMDH, not a 3DSX"},
      {"3DSX as the SMDH", [](portFiles& f) { f.smdh = f.threedsx; },
       "icon.smdh: it is a 3DSX, not an SMDH"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    portFiles f = standIns();
    c.breakIt(f);
    Error err = checkPortFiles(f.cia, f.threedsx, f.smdh, f.manifestText);
    EXPECT_EQ(err.message(), c.wantError);
  }
}

}  // namespace
}  // namespace corvane
