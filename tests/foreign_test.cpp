#include "rom/foreign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/dsrom.h"
#include "lib/standin_3dsx.h"
#include "lib/standin_cia.h"
#include "lib/standin_smdh.h"

namespace corvane {
namespace {

// `magic` at `at` in a file of `size` bytes of `fill`.
Bytes withMagic(std::string_view magic, size_t size = 4096, uint64_t at = 0, uint8_t fill = 0) {
  Bytes b(size, fill);
  putBytes(b, at, asBytes(magic));
  return b;
}

// The start of a BMP: "BM", the file's size, two reserved words, where the
// pixels lie, then the info header's size (40, the common version).
Bytes bmp(size_t size) {
  Bytes b = withMagic("BM", size);
  putLe32(b, 2, static_cast<uint32_t>(size));
  putLe32(b, 10, 54);
  putLe32(b, 14, 40);
  return b;
}

// A Windows program's first bytes: the DOS header ("MZ", with the offset of
// the program's own header in its word at 0x3C), then "PE\0\0" there.
Bytes windowsProgram(bool withPe) {
  Bytes b = withMagic("MZ", 1024);
  putLe32(b, 0x3C, 0x80);
  if (withPe) putBytes(b, 0x80, asBytes(std::string_view("PE\0\0", 4)));
  return b;
}

Bytes romOf(const char* gameCode) {
  dsRomPlan plan;
  plan.gameCode = gameCode;
  plan.entries = {{"a.bin", placeholderBytes(1, 100)}};
  return buildDsRom(plan).image;
}

TEST(NotADsRom, NamesWhatAFileIs) {
  const std::string give = ": give the builder your Pokémon Platinum (USA) .nds file";
  const std::string unread = ", which the builder does not read: take the .nds file out of it first";
  const Bytes smdh = makeStandInSmdh();
  struct Case {
    const char* fileName;
    Bytes file;
    std::string want;
  };
  const Case kCases[] = {
      {"Corvane.cia", makeStandInCIA(smdh), "X is a CIA (a 3DS title, as the builder makes), not a DS ROM" + give},
      {"Corvane.3dsx", makeStandIn3DSX(smdh), "X is a 3DSX (a 3DS program, as the builder makes), not a DS ROM" + give},
      {"game.3ds", withMagic("NCSD", 0x4000, 0x100), "X is a 3DS cartridge image, not a DS ROM" + give},
      {"icon.png", withMagic("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"), "X is a picture (PNG), not a DS ROM" + give},
      {"photo.jpg", withMagic("\xFF\xD8\xFF\xE0"), "X is a picture (JPEG), not a DS ROM" + give},
      {"old.gif", withMagic("GIF89a"), "X is a picture (GIF), not a DS ROM" + give},
      {"older.gif", withMagic("GIF87a"), "X is a picture (GIF), not a DS ROM" + give},
      {"shot.bmp", bmp(5000), "X is a picture (BMP), not a DS ROM" + give},
      {"setup.exe", windowsProgram(true), "X is a Windows program, not a DS ROM" + give},
      {"tool", withMagic("\x7F" "ELF\x02\x01\x01"), "X is a program (ELF), not a DS ROM" + give},
      {"Game.tar.zst", withMagic("\x28\xB5\x2F\xFD"), "X is compressed with Zstandard" + unread},
      {"Game.nds.lz4", withMagic("\x04\x22\x4D\x18"), "X is compressed with LZ4" + unread},
      {"Pokemon Platinum.sav", Bytes(512 << 10, 0xFF), "X is a save file, not the ROM" + give},
      {"Pokemon Platinum.dsv", Bytes((512 << 10) + 122, 0), "X is a save file, not the ROM" + give},
      {"POKEMON.DSS", Bytes(64 << 10, 0x12), "X is a save file, not the ROM" + give},
      // Not positively any of these: the ROM reader's words say what is wrong.
      {"europe.nds", romOf("CPUP"), ""},
      {"europe.sav", romOf("CPUP"), ""},  // a DS ROM whatever its name
      {"platinum.sav", romOf("CPUE"), ""},
      {"zeros.nds", Bytes(1 << 20, 0), ""},
      {"text.nds", withMagic("hello, no ROM at all\n", 600, 0, ' '), ""},
      {"BM then nothing like a BMP.nds", withMagic("BM", 5000), ""},
      {"MZ without a program header.nds", windowsProgram(false), ""},
      {"short.png", withMagic("\x89PNG", 4), ""},
      {"tiny", Bytes(3, 0xFF), ""},
      {"nothing.sav.bak", Bytes(4096, 0xFF), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fileName);
    EXPECT_EQ(notADsRom(c.file, c.fileName, "X").message(), c.want);
  }
}

}  // namespace
}  // namespace corvane
