#include "lib/port_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/text.h"
#include "lib/demo_rom.h"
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

// Each case breaks one file the way a port's build could; the error must
// name the file, and a CIA whose digests the builder would write otherwise
// must be caught before it is laid into the builder.
TEST(PortFiles, BrokenFilesAreRefusedByName) {
  // The NCCH sits at 0x3900 in the CIA: 0x1C0 into it, the ExeFS superblock
  // hash; 0x160 into it, the logo's hash, which the builder keeps, so that a
  // change there leaves the TMD's digest of the content stale.
  constexpr size_t kNcchAt = 0x3900;
  constexpr size_t kExefsHashAt = kNcchAt + 0x1C0, kLogoHashAt = kNcchAt + 0x160;
  // NCCH byte 0x18F, bit 0x04: the content is not encrypted.
  constexpr size_t kCryptoFlagsAt = kNcchAt + 0x18F;
  // The content index bitmap: 0x2000 bytes at 0x20, index 0 in the top bit.
  constexpr size_t kBitmapAt = 0x20, kBitmapEnd = 0x2020;
  // The meta, with the icon at its end, ends the CIA.
  const uint64_t kCiaSize = standIns().cia.size();
  const std::string kEncrypted =
      "CIA: its NCCH flags declare encryption (the no-crypto bit 0x04 of NCCH byte 0x18f is "
      "clear); the builder writes plain data, so pack the port unencrypted";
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
      {"flags say encrypted", [&](portFiles& f) { f.cia[kCryptoFlagsAt] &= ~0x04; }, kEncrypted},
      // Really encrypted: the extended header and the ExeFS are noise, so
      // the icon cannot be found; the cause is named, not that symptom.
      {"encrypted NCCH",
       [&](portFiles& f) {
         f.cia[kCryptoFlagsAt] &= ~0x04;
         for (size_t i = kNcchAt + 0x200; i < kNcchAt + 0x2000; ++i) f.cia[i] ^= static_cast<uint8_t>(i * 131 + 7);
       },
       kEncrypted},
      {"bitmap names no content", [&](portFiles& f) { f.cia[kBitmapAt] = 0; },
       "CIA: its content index bitmap names 0 contents, not exactly 1"},
      {"bitmap names contents 0 and 1", [&](portFiles& f) { f.cia[kBitmapAt] = 0xC0; },
       "CIA: its content index bitmap names 2 contents, not exactly 1"},
      {"bitmap also names the last index", [&](portFiles& f) { f.cia[kBitmapEnd - 1] = 0x01; },
       "CIA: its content index bitmap names 2 contents, not exactly 1"},
      {"stale ExeFS hash", [](portFiles& f) { f.cia[kExefsHashAt] ^= 1; },
       "CIA: written back with its own RomFS and icon it differs at byte 0x3ac0"},
      // 0x2F00 is the TMD's header; 0xA4 into it, the digest of its info records.
      {"stale TMD", [](portFiles& f) { f.cia[kLogoHashAt] ^= 1; },
       "CIA: written back with its own RomFS and icon it differs at byte 0x2fa4"},
      {"meta icon unlike the ExeFS icon", [](portFiles& f) { f.cia[f.cia.size() - 1] ^= 1; },
       "CIA: written back with its own RomFS and icon it differs at byte " + hexNumber(kCiaSize - 1)},
      {"not a 3DSX", [](portFiles& f) { f.threedsx[0] = 'X'; }, "3DSX: template 3DSX has no extended header"},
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
