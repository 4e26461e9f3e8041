/*
 * Builds ZIP archives in memory from plans and checks what takeRomFromZip gets out of them and
 * what archiveKindOf says of their bytes. A plan goes through buildZip, which returns the image
 * together with the offsets of its records. Tests of damage overwrite fields at those offsets
 * before the reader sees the image, and then compare the whole error message. The good cases
 * compare the entry's name and its bytes with the one ROM that the entries share.
 */
#include "rom/zip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/zip.h"
#include "lib/dsrom.h"

namespace corvane {
namespace {

using fixtures::buildZip;
using fixtures::builtZip;
using fixtures::zipEntryPlan;
using fixtures::zipPlan;

// 4 MiB, or 4194304 bytes. The 300000-byte ROM fits well below it, so the limit decides the
// outcome only where a test makes an entry larger.
constexpr int64_t kLimit = 4 << 20;

// A ROM-sized stand-in that deflates well, but not to nothing.
const Bytes& romBytes() {
  // Built on the first call and kept, so entries and expectations compare against the same bytes.
  static const Bytes rom = [] {
    Bytes b = placeholderBytes(7, 300000);
    for (size_t i = 0; i < b.size(); ++i) {
      // Two bytes of every three become the index in thousands, which repeats for long stretches
      // and compresses well. The third keeps its placeholder value. The cast wraps above 255:
      // index 299999 gives 299, stored as 43.
      if (i % 3 != 0) b[i] = static_cast<uint8_t>(i / 1000);
    }
    return b;
  }();
  return rom;
}

// Method 8 is deflate and 0 is stored. Other numbers serve the tests that expect a refusal.
zipEntryPlan romEntry(std::string name, uint16_t method = 8) {
  zipEntryPlan e;
  e.name = std::move(name);
  e.data = romBytes();
  e.method = method;
  return e;
}

zipEntryPlan otherEntry(std::string name) {
  zipEntryPlan e;
  e.name = std::move(name);
  // A name ending in a slash is a folder and keeps no data. The name must not be empty, since
  // back() on an empty string is undefined.
  if (e.name.back() != '/') e.data = placeholderBytes(3, 100);
  return e;
}

TEST(Zip, TakesTheOneRom) {
  struct Case {
    const char* name;
    zipPlan plan;
    std::string wantName;
  };
  // The false leaves out the ZIP64 end record and the empty string is the archive comment. Cases
  // that need either one spell out a zipPlan instead.
  const auto plan = [](std::vector<zipEntryPlan> entries) { return zipPlan{std::move(entries), false, ""}; };
  zipEntryPlan described = romEntry("game.nds");
  described.dataDescriptor = true;
  zipEntryPlan storedDescribed = romEntry("game.nds", 0);
  storedDescribed.dataDescriptor = true;
  zipEntryPlan wide = romEntry("game.nds");
  wide.zip64 = true;
  // Copied after zip64 is set, so this entry has both the ZIP64 sizes and the descriptor.
  zipEntryPlan wideDescribed = wide;
  wideDescribed.dataDescriptor = true;
  zipEntryPlan empty = romEntry("empty.nds");
  // Only the data goes. The method stays 8, so this is a deflated entry whose content is zero
  // bytes long.
  empty.data.clear();

  // The names show that the extension is matched whatever its case, that a folder ending in .nds
  // is no ROM, and that the __MACOSX companion does not count as a second one. The comment string
  // passes its length, 4 signature bytes and 8 of text, and puts a false end signature after the
  // real end record, where a search from the back meets it first.
  const Case kCases[] = {
      {"deflated", plan({romEntry("game.nds")}), "game.nds"},
      {"stored", plan({romEntry("game.nds", 0)}), "game.nds"},
      {"deflated with a data descriptor", plan({described}), "game.nds"},
      {"stored with a data descriptor", plan({storedDescribed}), "game.nds"},
      {"ZIP64 sizes", plan({wide}), "game.nds"},
      {"ZIP64 sizes and a data descriptor", plan({wideDescribed}), "game.nds"},
      {"ZIP64 end record", zipPlan{{otherEntry("readme.txt"), romEntry("game.nds")}, true, ""},
       "game.nds"},
      {"in a folder, among others",
       plan({otherEntry("Pokémon/"), otherEntry("Pokémon/readme.txt"),
             romEntry("Pokémon/Platinum (U).NDS"), otherEntry("Pokémon/save.sav")}),
       "Pokémon/Platinum (U).NDS"},
      {"a folder named like a ROM", plan({otherEntry("old.nds/"), romEntry("game.Nds")}), "game.Nds"},
      // Archive Utility on macOS adds a ._ file of extended attributes under
      // the same name.
      {"made on a Mac", plan({romEntry("game.nds"), otherEntry("__MACOSX/._game.nds")}), "game.nds"},
      {"with a comment that holds an end signature",
       zipPlan{{romEntry("game.nds")}, false, std::string("PK\x05\x06 comment", 12)}, "game.nds"},
      {"an empty file", plan({empty}), "empty.nds"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const builtZip zip = buildZip(c.plan);
    EXPECT_EQ(archiveKindOf(zip.image), archiveKind::zip);
    Result<zippedFile> rom = takeRomFromZip(zip.image, "x.zip", kLimit);
    ASSERT_TRUE(rom) << rom.error().message();
    EXPECT_EQ(rom->name, c.wantName);
    // The expected bytes are picked by name, so a case with an empty ROM has to call it empty.nds.
    const Bytes want = c.wantName == "empty.nds" ? Bytes() : romBytes();
    // With both ends given, std::equal also fails on different lengths, so a truncated ROM cannot
    // pass as a matching prefix.
    EXPECT_TRUE(std::equal(rom->data.begin(), rom->data.end(), want.begin(), want.end()));
  }
}

// A change made to a sound archive, and the message it must give.
struct Fault {
  const char* name;
  zipPlan plan;
  // Edits the built image in place, using the offsets in builtZip. It is null when the plan alone
  // causes the error.
  std::function<void(builtZip&)> change;
  std::string wantError;
};

// Each fault gets a freshly built archive, so one change cannot leak into the next. The archive
// name given to the reader is fixed, and the expected messages must contain it.
void expectFaults(const std::vector<Fault>& faults, int64_t limit = kLimit) {
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    builtZip zip = buildZip(f.plan);
    // Calling an empty std::function would throw, hence the test.
    if (f.change) f.change(zip);
    Result<zippedFile> rom = takeRomFromZip(zip.image, "Pokémon.zip", limit);
    // A fatal assertion returns from this helper, so the faults after one that is wrongly accepted
    // are not run.
    ASSERT_FALSE(rom);
    EXPECT_EQ(rom.error().message(), f.wantError);
  }
}

zipPlan one(zipEntryPlan e) { return zipPlan{{std::move(e)}, false, ""}; }

TEST(Zip, WhatItHolds) {
  zipEntryPlan encrypted = romEntry("game.nds");
  // Bit 0 of the flags marks an encrypted entry.
  encrypted.flags = 1;
  zipEntryPlan strong = romEntry("game.nds", 0);
  // Bit 6 marks strong encryption. It is set here without bit 0, so the reader has to look at
  // both.
  strong.flags = 1 << 6;
  zipPlan library;
  // Ten names are two more than the message lists: it spells out eight and ends with "and 2 more".
  for (int i = 0; i < 10; ++i) library.entries.push_back(otherEntry("rom " + std::to_string(i) + ".nds"));
  expectFaults({
      {"nothing", zipPlan{}, nullptr, "Pokémon.zip holds no .nds file"},
      {"a folder and other files",
       zipPlan{{otherEntry("game.nds/"), otherEntry("game.nds/readme.txt"), otherEntry("game.gba")}},
       nullptr, "Pokémon.zip holds no .nds file"},
      {"two ROMs", zipPlan{{romEntry("a.nds"), otherEntry("b.txt"), romEntry("b/B.NDS")}}, nullptr,
       "Pokémon.zip holds several .nds files: a.nds, b/B.NDS"},
      {"ten ROMs", library, nullptr,
       "Pokémon.zip holds several .nds files: rom 0.nds, rom 1.nds, rom 2.nds, rom 3.nds, rom 4.nds, "
       "rom 5.nds, rom 6.nds, rom 7.nds and 2 more"},
      // A name in the old DOS code page is not UTF-8.
      {"two ROMs, one named in another code page",
       zipPlan{{romEntry("a.nds"), romEntry("Pok\x82mon.nds")}}, nullptr,
       "Pokémon.zip holds several .nds files: a.nds, \"Pok\\x82mon.nds\""},
      {"encrypted", one(encrypted), nullptr,
       "game.nds in Pokémon.zip is encrypted: take the .nds file out of the archive first"},
      {"strongly encrypted", one(strong), nullptr,
       "game.nds in Pokémon.zip is encrypted: take the .nds file out of the archive first"},
      {"AES", one(romEntry("game.nds", 99)), nullptr,
       "game.nds in Pokémon.zip is encrypted: take the .nds file out of the archive first"},
      {"LZMA", one(romEntry("game.nds", 14)), nullptr,
       "game.nds in Pokémon.zip is compressed with LZMA: take the .nds file out of the archive first"},
      {"Deflate64", one(romEntry("game.nds", 9)), nullptr,
       "game.nds in Pokémon.zip is compressed with Deflate64: take the .nds file out of the archive "
       "first"},
      {"an unknown method", one(romEntry("game.nds", 77)), nullptr,
       "game.nds in Pokémon.zip is compressed with method 77: take the .nds file out of the archive "
       "first"},
  });
}

// Offsets of fields in the records, for the changes below.
constexpr uint64_t kCentralCrc = 16, kCentralPacked = 20, kCentralSize = 24, kCentralLocal = 42,
                   kCentralNameLen = 28;
// Counted from the start of the end record, at endAt: the total number of entries (16 bits) and
// the offset of the central directory (32 bits).
constexpr uint64_t kEndCount = 10, kEndOffset = 16;

TEST(Zip, DamagedArchives) {
  const zipPlan deflated = one(romEntry("game.nds"));
  const zipPlan stored = one(romEntry("game.nds", 0));
  zipEntryPlan wide = romEntry("game.nds");
  wide.zip64 = true;
  const std::string damaged = "Pokémon.zip is damaged: ";
  // Changes the first entry's central record only. Its local header keeps the values buildZip
  // wrote.
  const auto central = [](builtZip& z, uint64_t field, uint32_t v) {
    putLe32(z.image, z.entries[0].centralAt + field, v);
  };
  // The bare offsets follow the ZIP layout. A central record has 46 fixed bytes, with the extra
  // field's length at 30. The name game.nds takes 8, so the extra field starts at 54 and its own
  // length is at 56. The ZIP64 locator is the 20 bytes before the end record, with the ZIP64 end
  // record's offset at 8. That record is the 56 bytes before the locator, with the directory's
  // offset at 48. The huge 64-bit values would wrap if a length were simply added to them.
  expectFaults({
      {"cut in half", deflated, [](builtZip& z) { z.image.resize(z.image.size() / 2); },
       damaged + "it has no central directory at its end (is the file complete?)"},
      {"cut inside the end record", deflated, [](builtZip& z) { z.image.pop_back(); },
       damaged + "it has no central directory at its end (is the file complete?)"},
      {"directory past the end", deflated,
       [](builtZip& z) { putLe32(z.image, z.endAt + kEndOffset, 0xFFFFFF00); },
       damaged + "its central directory lies outside the file"},
      {"more entries than the directory holds", deflated,
       [](builtZip& z) { putLe16(z.image, z.endAt + kEndCount, 2); },
       damaged + "entry 2 of its central directory is missing"},
      {"a name longer than the directory", deflated,
       [](builtZip& z) { putLe16(z.image, z.entries[0].centralAt + kCentralNameLen, 200); },
       damaged + "entry 1 of its central directory is cut short"},
      {"local header past the end", deflated,
       [&](builtZip& z) { central(z, kCentralLocal, 0x7FFFFFF0); },
       damaged + "the local header of game.nds is missing"},
      {"local header elsewhere", deflated, [&](builtZip& z) { central(z, kCentralLocal, 1); },
       damaged + "the local header of game.nds is missing"},
      {"local header with another method", deflated,
       [](builtZip& z) { putLe16(z.image, z.entries[0].localAt + 8, 0); },
       damaged + "the local header of game.nds does not match its central directory entry"},
      {"data past the end", deflated, [&](builtZip& z) { central(z, kCentralPacked, 0x7FFFFFF0); },
       damaged + "game.nds is cut short"},
      {"deflate stream cut short", deflated,
       [&](builtZip& z) { central(z, kCentralPacked, static_cast<uint32_t>(z.entries[0].packedSize / 2)); },
       damaged + "game.nds is cut short"},
      {"deflate stream with a bad block", deflated,
       [](builtZip& z) { z.image[z.entries[0].dataAt] = 0xFF; },  // block type 3 does not exist
       damaged + "game.nds does not inflate (invalid block type)"},
      {"longer than its entry says", deflated,
       [&](builtZip& z) { central(z, kCentralSize, static_cast<uint32_t>(romBytes().size() - 1)); },
       damaged + "game.nds is longer than its entry says"},
      {"shorter than its entry says", deflated,
       [&](builtZip& z) { central(z, kCentralSize, static_cast<uint32_t>(romBytes().size() + 1)); },
       damaged + "game.nds is shorter than its entry says"},
      {"stored sizes disagree", stored,
       [&](builtZip& z) { central(z, kCentralSize, static_cast<uint32_t>(romBytes().size() - 1)); },
       damaged + "the sizes of game.nds disagree"},
      {"deflated, bad CRC-32", deflated, [&](builtZip& z) { central(z, kCentralCrc, 0x12345678); },
       damaged + "game.nds fails its CRC-32 check"},
      {"stored, one byte changed", stored, [](builtZip& z) { z.image[z.entries[0].dataAt + 1000] ^= 1; },
       damaged + "game.nds fails its CRC-32 check"},
      {"ZIP64 sizes without their field", one(wide),
       [](builtZip& z) { putLe16(z.image, z.entries[0].centralAt + 30, 0); },
       damaged + "the ZIP64 sizes of game.nds are missing"},
      {"ZIP64 field too short", one(wide),
       [](builtZip& z) { putLe16(z.image, z.entries[0].centralAt + 46 + 8 + 2, 8); },
       damaged + "the ZIP64 sizes of game.nds are cut short"},
      {"ZIP64 end record past the end", zipPlan{{romEntry("game.nds")}, true, ""},
       [](builtZip& z) { putLe64(z.image, z.endAt - 20 + 8, 0xFFFFFFFFFFFFFFF0u); },
       damaged + "its ZIP64 end record lies outside the file"},
      {"ZIP64 directory past the end", zipPlan{{romEntry("game.nds")}, true, ""},
       [](builtZip& z) { putLe64(z.image, z.endAt - 20 - 56 + 48, 0xFFFFFFFFFFFFFFF0u); },
       damaged + "its central directory lies outside the file"},
  });
}

// The size an entry declares is never trusted alone: what it inflates to is
// cut off at the declared size, and a declared size over the limit is
// refused before anything is inflated.
TEST(Zip, SizeLimit) {
  zipEntryPlan big;
  big.name = "big.nds";
  big.data = Bytes(kLimit + 1, 0);  // deflates to about 4 KiB
  // The limit is inclusive: 4194304 bytes must be accepted, and the one byte more in big refused.
  zipEntryPlan exact = big;
  exact.data.resize(kLimit);
  Result<zippedFile> rom = takeRomFromZip(buildZip(one(exact)).image, "x.zip", kLimit);
  ASSERT_TRUE(rom) << rom.error().message();
  EXPECT_EQ(rom->data.size(), static_cast<size_t>(kLimit));

  // The second fault declares 1048576 bytes, which is under the limit, so it gets past the check
  // of the declared size and must be stopped while inflating.
  expectFaults({
      {"one byte over", one(big), nullptr, "big.nds in Pokémon.zip is too big to be a DS ROM"},
      {"declares 1 MiB, inflates to more", one(big),
       [](builtZip& z) { putLe32(z.image, z.entries[0].centralAt + kCentralSize, 1 << 20); },
       "Pokémon.zip is damaged: big.nds is longer than its entry says"},
  });
}

// Memory for the inflated ROM is asked for before inflating; when the
// system has none, the player is told so instead of the builder stopping
// in its tracks. 1 PiB is more than any system's address space.
TEST(Zip, NoMemoryForTheRom) {
  // The entry needs ZIP64 sizes because 1 PiB, 2 to the power 50, does not fit a 32-bit size
  // field.
  zipEntryPlan wide = romEntry("game.nds");
  wide.zip64 = true;
  builtZip z = buildZip(one(wide));
  // The ZIP64 field's first value, the entry's size, follows the central
  // record (46 bytes), the name and the field's own header (4 bytes).
  putLe64(z.image, z.entries[0].centralAt + 46 + 8 + 4, uint64_t{1} << 50);
  // The largest possible limit lets the declared size through. With kLimit the entry would be
  // refused as too big before memory was asked for.
  Result<zippedFile> rom = takeRomFromZip(z.image, "Pokémon.zip", INT64_MAX);
  ASSERT_FALSE(rom);
  EXPECT_EQ(rom.error().message(), "game.nds in Pokémon.zip is too big for the memory free on this computer");
}

TEST(Zip, KindBySignature) {
  struct Case {
    const char* name;
    Bytes file;
    archiveKind want;
  };
  // Takes a std::string so that signatures holding zero bytes can be passed with an explicit
  // length. A plain literal would end at its first zero.
  const auto bytes = [](std::string s) { return Bytes(s.begin(), s.end()); };
  Bytes selfExtracting = Bytes(1000, 0x4D);  // a program before the archive
  const Bytes zip = buildZip(one(romEntry("game.nds"))).image;
  selfExtracting.insert(selfExtracting.end(), zip.begin(), zip.end());
  // The first 100 bytes of a ZIP have lost the end record, so the signature at the start must be
  // enough, while the archive behind 1000 other bytes has to be found from its end. In the last
  // case the end record declares a 5-byte comment but only 3 bytes follow. The xz literal is split
  // because the 7 would otherwise be read as part of the hex escape.
  const Case kCases[] = {
      {"ZIP", zip, archiveKind::zip},
      {"empty ZIP", buildZip(zipPlan{}).image, archiveKind::zip},
      {"ZIP cut short", Bytes(zip.begin(), zip.begin() + 100), archiveKind::zip},
      {"ZIP after other bytes", selfExtracting, archiveKind::zip},
      {"7z", bytes(std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8)), archiveKind::sevenZip},
      {"RAR 4", bytes(std::string("Rar!\x1A\x07\x00", 7)), archiveKind::rar},
      {"RAR 5", bytes(std::string("Rar!\x1A\x07\x01\x00", 8)), archiveKind::rar},
      {"gzip", bytes(std::string("\x1F\x8B\x08\x00", 4)), archiveKind::gzip},
      {"xz", bytes(std::string("\xFD" "7zXZ\x00\x00", 7)), archiveKind::xz},
      {"bzip2", bytes("BZh91AY&SY"), archiveKind::bzip2},
      {"BZh without a block size", bytes("BZhX"), archiveKind::none},
      {"a DS ROM", buildDsRom(dsRomPlan{}).image, archiveKind::none},
      {"nothing", Bytes(), archiveKind::none},
      {"end signature with a comment that does not reach the end",
       bytes(std::string("xPK\x05\x06", 5) + std::string(16, '\0') + std::string("\x05\x00", 2) + "abc"),
       archiveKind::none},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(archiveKindOf(c.file), c.want);
  }
}

}  // namespace
}  // namespace corvane
