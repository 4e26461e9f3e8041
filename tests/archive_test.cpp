#include "rom/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/system.h"
#include "fixtures/zip.h"
#include "lib/dsrom.h"
#include "rom/archive_text.h"

namespace corvane {
namespace {

using fixtures::archiveEntryPlan;
using fixtures::buildStoredRar;
using fixtures::buildZip;
using fixtures::builtZip;
using fixtures::memoryReader;
using fixtures::writeArchive;
using fixtures::written;
using fixtures::zipEntryPlan;
using fixtures::zipPlan;

constexpr int64_t kLimit = 4 << 20;

// A ROM-sized stand-in that compresses well, but not to nothing.
const Bytes& romBytes() {
  static const Bytes rom = [] {
    Bytes b = placeholderBytes(7, 300000);
    for (size_t i = 0; i < b.size(); ++i) {
      if (i % 3 != 0) b[i] = static_cast<uint8_t>(i / 1000);
    }
    return b;
  }();
  return rom;
}

Result<std::optional<archivedRom>> take(ByteView archive, const std::string& name = "Pokémon.zip",
                                        int64_t limit = kLimit) {
  memoryReader reader(archive);
  return takeRomFromArchive(reader, name, limit);
}

zipEntryPlan romEntry(std::string name, uint16_t method = 8) { return zipEntryPlan{std::move(name), romBytes(), method}; }

zipEntryPlan otherEntry(std::string name) {
  zipEntryPlan e;
  e.name = std::move(name);
  if (e.name.back() != '/') e.data = placeholderBytes(3, 100);
  return e;
}

archiveEntryPlan rom(std::string name) { return {std::move(name), romBytes()}; }
archiveEntryPlan other(std::string name) {
  return {name, name.back() == '/' ? Bytes() : placeholderBytes(3, 100)};
}

zipPlan one(zipEntryPlan e) { return zipPlan{{std::move(e)}, false, ""}; }

TEST(Archive, TakesTheOneRom) {
  struct Case {
    const char* name;
    Bytes archive;
    std::string archiveName;
    std::string wantName;
  };
  const auto zip = [](std::vector<zipEntryPlan> entries) { return buildZip(zipPlan{std::move(entries), false, ""}).image; };
  zipEntryPlan described = romEntry("game.nds");
  described.dataDescriptor = true;
  zipEntryPlan storedDescribed = romEntry("game.nds", 0);
  storedDescribed.dataDescriptor = true;
  zipEntryPlan wide = romEntry("game.nds");
  wide.zip64 = true;
  zipEntryPlan wideDescribed = wide;
  wideDescribed.dataDescriptor = true;
  const std::vector<archiveEntryPlan> alone = {rom("game.nds")};
  const std::vector<archiveEntryPlan> among = {other("Pokémon/"), other("Pokémon/readme.txt"),
                                               rom("Pokémon/Platinum (U).NDS"), other("Pokémon/save.sav")};

  const Case kCases[] = {
      {"zip, deflated", zip({romEntry("game.nds")}), "x.zip", "game.nds"},
      {"zip, stored", zip({romEntry("game.nds", 0)}), "x.zip", "game.nds"},
      {"zip, deflated with a data descriptor", zip({described}), "x.zip", "game.nds"},
      {"zip, stored with a data descriptor", zip({storedDescribed}), "x.zip", "game.nds"},
      {"zip, ZIP64 sizes", zip({wide}), "x.zip", "game.nds"},
      {"zip, ZIP64 sizes and a data descriptor", zip({wideDescribed}), "x.zip", "game.nds"},
      {"zip, ZIP64 end record", buildZip(zipPlan{{otherEntry("readme.txt"), romEntry("game.nds")}, true, ""}).image,
       "x.zip", "game.nds"},
      {"zip, in a folder, among others",
       zip({otherEntry("Pokémon/"), otherEntry("Pokémon/readme.txt"), romEntry("Pokémon/Platinum (U).NDS"),
            otherEntry("Pokémon/save.sav")}),
       "x.zip", "Pokémon/Platinum (U).NDS"},
      {"zip, a folder named like a ROM", zip({otherEntry("old.nds/"), romEntry("game.Nds")}), "x.zip", "game.Nds"},
      // Archive Utility on macOS adds a ._ file of extended attributes under
      // the same name.
      {"zip made on a Mac", zip({romEntry("game.nds"), otherEntry("__MACOSX/._game.nds")}), "x.zip", "game.nds"},
      {"zip with a comment that holds an end signature",
       buildZip(zipPlan{{romEntry("game.nds")}, false, std::string("PK\x05\x06 comment", 12)}).image, "x.zip",
       "game.nds"},
      {"7z, LZMA2", writeArchive(written::sevenZipLzma2, alone), "x.7z", "game.nds"},
      {"7z, LZMA2, solid with other files", writeArchive(written::sevenZipLzma2, among), "x.7z",
       "Pokémon/Platinum (U).NDS"},
      {"7z, bzip2", writeArchive(written::sevenZipBzip2, among), "x.7z", "Pokémon/Platinum (U).NDS"},
      {"7z, deflate", writeArchive(written::sevenZipDeflate, among), "x.7z", "Pokémon/Platinum (U).NDS"},
      {"7z, stored", writeArchive(written::sevenZipStored, among), "x.7z", "Pokémon/Platinum (U).NDS"},
      {"RAR 4", buildStoredRar(4, alone), "x.rar", "game.nds"},
      {"RAR 4, among others", buildStoredRar(4, {other("Pokemon/"), other("Pokemon/readme.txt"), rom("Pokemon/game.NDS")}),
       "x.rar", "Pokemon/game.NDS"},
      {"RAR 5", buildStoredRar(5, alone), "x.rar", "game.nds"},
      {"RAR 5, among others", buildStoredRar(5, among), "x.rar", "Pokémon/Platinum (U).NDS"},
      {"tar", writeArchive(written::tar, among), "x.tar", "Pokémon/Platinum (U).NDS"},
      {"tar, gzip", writeArchive(written::tarGzip, among), "x.tar.gz", "Pokémon/Platinum (U).NDS"},
      {"tar, xz", writeArchive(written::tarXz, among), "x.tar.xz", "Pokémon/Platinum (U).NDS"},
      {"tar, bzip2", writeArchive(written::tarBzip2, among), "x.tar.bz2", "Pokémon/Platinum (U).NDS"},
      // A lone stream is called as the archive is, less its last extension.
      {"gzip", writeArchive(written::gzip, alone), "Platinum.nds.gz", "Platinum.nds"},
      {"xz", writeArchive(written::xz, alone), "Platinum.nds.xz", "Platinum.nds"},
      {"bzip2", writeArchive(written::bzip2, alone), "Platinum.nds.bz2", "Platinum.nds"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<std::optional<archivedRom>> got = take(c.archive, c.archiveName);
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->name, c.wantName);
    EXPECT_TRUE(std::equal((*got)->data.begin(), (*got)->data.end(), romBytes().begin(), romBytes().end()));
  }
}

// libarchive takes a name it cannot convert for a lack of memory, and ends
// the process, whenever errno still holds ENOMEM from an earlier call that
// failed and was dealt with (a hostile archive's huge allocation, say). A
// name in the old DOS code page is not UTF-8.
TEST(Archive, NameNotUtf8WhileErrnoHoldsAnOldFailure) {
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), archive_entry_free);
  archive_entry_copy_pathname(e.get(), "Pok\x82mon.nds");
  errno = ENOMEM;
  EXPECT_FALSE(entryName(e.get()).empty());
}

TEST(Archive, EmptyRom) {
  Result<std::optional<archivedRom>> got = take(writeArchive(written::sevenZipLzma2, {{"empty.nds", {}}}), "x.7z");
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->name, "empty.nds");
  EXPECT_TRUE((*got)->data.empty());
}

// Files no format claims are left to the ROM reader, whatever they hold.
TEST(Archive, NotAnArchive) {
  dsRomPlan europe;
  europe.gameCode = "CPUP";
  const auto bytes = [](std::string s) { return Bytes(s.begin(), s.end()); };
  const struct {
    const char* name;
    Bytes file;
  } kCases[] = {
      {"a DS ROM", buildDsRom(europe).image},
      {"nothing", Bytes()},
      {"text", bytes("hello, this is no archive\n")},
      {"BZh without a block size", bytes("BZhX and then some")},
      // The end of a tar archive is 1 KiB of zeros: a ROM of zeros is no tar.
      {"zeros", Bytes(64 << 10, 0)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<std::optional<archivedRom>> got = take(c.file, "x.nds");
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_FALSE(got->has_value());
  }
}

// An archive, and the message it must give.
struct Refusal {
  const char* name;
  Bytes archive;
  std::string archiveName;
  std::string wantError;
};

void expectRefusals(const std::vector<Refusal>& cases, int64_t limit = kLimit) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::optional<archivedRom>> got = take(c.archive, c.archiveName, limit);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.wantError);
  }
}

TEST(Archive, WhatItHolds) {
  const auto zip = [](std::vector<zipEntryPlan> entries) { return buildZip(zipPlan{std::move(entries), false, ""}).image; };
  zipEntryPlan encrypted = romEntry("game.nds");
  encrypted.flags = 1;
  zipEntryPlan strong = romEntry("game.nds", 0);
  strong.flags = 1 << 6;
  std::vector<zipEntryPlan> library;
  for (int i = 0; i < 10; ++i) library.push_back(otherEntry("rom " + std::to_string(i) + ".nds"));
  const std::string takeOut = ": take the .nds file out of the archive first";
  const std::vector<archiveEntryPlan> two = {rom("a.nds"), other("b.txt"), rom("b/B.NDS")};
  expectRefusals({
      {"zip, nothing", buildZip(zipPlan{}).image, "Pokémon.zip", "Pokémon.zip holds no .nds file"},
      {"zip, a folder and other files",
       zip({otherEntry("game.nds/"), otherEntry("game.nds/readme.txt"), otherEntry("game.gba")}), "Pokémon.zip",
       "Pokémon.zip holds no .nds file"},
      {"zip, two ROMs", zip({romEntry("a.nds"), otherEntry("b.txt"), romEntry("b/B.NDS")}), "Pokémon.zip",
       "Pokémon.zip holds several .nds files: a.nds, b/B.NDS"},
      {"zip, ten ROMs", zip(library), "Pokémon.zip",
       "Pokémon.zip holds several .nds files: rom 0.nds, rom 1.nds, rom 2.nds, rom 3.nds, rom 4.nds, "
       "rom 5.nds, rom 6.nds, rom 7.nds and 2 more"},
      // A name in the old DOS code page is not UTF-8.
      {"zip, two ROMs, one named in another code page", zip({romEntry("a.nds"), romEntry("Pok\x82mon.nds")}),
       "Pokémon.zip", "Pokémon.zip holds several .nds files: a.nds, " + fixtures::oldCodePageNameShown()},
      {"zip, an encrypted ROM and a second one", zip({encrypted, romEntry("b.nds")}), "Pokémon.zip",
       "Pokémon.zip holds several .nds files: game.nds, b.nds"},
      {"zip, encrypted", zip({encrypted}), "Pokémon.zip", "game.nds in Pokémon.zip is encrypted" + takeOut},
      {"zip, strongly encrypted", zip({strong}), "Pokémon.zip", "game.nds in Pokémon.zip is encrypted" + takeOut},
      {"zip, AES", zip({romEntry("game.nds", 99)}), "Pokémon.zip", "game.nds in Pokémon.zip is encrypted" + takeOut},
      {"zip, Deflate64", zip({romEntry("game.nds", 9)}), "Pokémon.zip",
       "game.nds in Pokémon.zip is compressed with Deflate64" + takeOut},
      {"zip, Zstandard", zip({romEntry("game.nds", 93)}), "Pokémon.zip",
       "game.nds in Pokémon.zip is compressed with Zstandard" + takeOut},
      {"zip, an unknown method", zip({romEntry("game.nds", 77)}), "Pokémon.zip",
       "game.nds in Pokémon.zip is compressed with method 77" + takeOut},
      {"zip, a method it cannot read, then a second ROM", zip({romEntry("game.nds", 77), romEntry("b.nds")}),
       "Pokémon.zip", "Pokémon.zip holds several .nds files: game.nds, b.nds"},
      {"7z, nothing", writeArchive(written::sevenZipLzma2, {other("readme.txt")}), "Pokémon.7z",
       "Pokémon.7z holds no .nds file"},
      {"7z, two ROMs", writeArchive(written::sevenZipLzma2, two), "Pokémon.7z",
       "Pokémon.7z holds several .nds files: a.nds, b/B.NDS"},
      {"tar.xz, two ROMs", writeArchive(written::tarXz, two), "Pokémon.tar.xz",
       "Pokémon.tar.xz holds several .nds files: a.nds, b/B.NDS"},
      {"RAR 4, two ROMs", buildStoredRar(4, two), "Pokémon.rar",
       "Pokémon.rar holds several .nds files: a.nds, b/B.NDS"},
      {"RAR 5, two ROMs", buildStoredRar(5, two), "Pokémon.rar",
       "Pokémon.rar holds several .nds files: a.nds, b/B.NDS"},
      {"RAR 5, nothing", buildStoredRar(5, {other("a/"), other("a/b.txt")}), "Pokémon.rar",
       "Pokémon.rar holds no .nds file"},
  });
}

TEST(Archive, SplitArchives) {
  const std::string split = " is one part of a split archive: join the parts or take the .nds file out of them first";
  const Bytes sevenZip = writeArchive(written::sevenZipLzma2, {rom("game.nds")});
  const Bytes zip = buildZip(one(romEntry("game.nds"))).image;
  const Bytes rar4 = buildStoredRar(4, {rom("game.nds")});
  expectRefusals({
      {"7z, first part", sevenZip, "Pokémon.7z.001", "Pokémon.7z.001" + split},
      {"7z, first part, in capitals", sevenZip, "POKEMON.7Z.001", "POKEMON.7Z.001" + split},
      {"zip, second part", zip, "Pokémon.zip.002", "Pokémon.zip.002" + split},
      {"zip, a part of zip's own split", zip, "Pokémon.z01", "Pokémon.z01" + split},
      {"RAR, named as a part", rar4, "Pokémon.part1.rar", "Pokémon.part1.rar" + split},
      {"RAR 4, volume flag", buildStoredRar(4, {rom("game.nds")}, true), "Pokémon.rar", "Pokémon.rar" + split},
      {"RAR 5, volume flag", buildStoredRar(5, {rom("game.nds")}, true), "Pokémon.rar", "Pokémon.rar" + split},
      {"gzip, first part", writeArchive(written::gzip, {rom("game.nds")}), "game.nds.gz.001",
       "game.nds.gz.001" + split},
  });
  // Names that only look like parts.
  for (const char* name : {"Pokémon 001.7z", "Pokémon.7z.1", "party.rar", "Pokémon.part.rar"}) {
    SCOPED_TRACE(name);
    Result<std::optional<archivedRom>> got = take(name[std::string(name).size() - 1] == 'z' || std::string(name).ends_with(".7z.1") ? sevenZip : rar4, name);
    EXPECT_TRUE(got) << got.error().message();
  }
}

TEST(Archive, EncryptedHeaders) {
  const std::string encrypted = "Pokémon.rar is encrypted: take the .nds file out of the archive first";
  Bytes rar4 = buildStoredRar(4, {rom("game.nds")});
  rar4[7 + 3] |= 0x80;  // the main header's flags: headers encrypted
  Bytes rar5 = buildStoredRar(5, {rom("game.nds")});
  rar5[8 + 4 + 1] = 4;  // the first header's type: the encryption header
  expectRefusals({
      {"RAR 4", rar4, "Pokémon.rar", encrypted},
      {"RAR 5", rar5, "Pokémon.rar", encrypted},
      {"7z", fixtures::buildEncryptedHeader7z(), "Pokémon.7z",
       "Pokémon.7z is encrypted: take the .nds file out of the archive first"},
  });
}

// Offsets of fields in the zip records, for the changes below.
constexpr uint64_t kLocalCrc = 14, kCentralSize = 24;

// Damage in libarchive's words after the builder's own. What the words are
// is libarchive's affair; that the archive is named as damaged, in one line,
// and that nothing half-read comes out, is the builder's.
TEST(Archive, DamagedArchives) {
  const Bytes zip = buildZip(one(romEntry("game.nds"))).image;
  builtZip badCrc = buildZip(one(romEntry("game.nds")));
  putLe32(badCrc.image, badCrc.entries[0].localAt + kLocalCrc, 0x12345678);
  builtZip storedChanged = buildZip(one(romEntry("game.nds", 0)));
  storedChanged.image[storedChanged.entries[0].dataAt + 1000] ^= 1;
  builtZip badBlock = buildZip(one(romEntry("game.nds")));
  badBlock.image[badBlock.entries[0].dataAt] = 0xFF;  // deflate block type 3 does not exist
  const Bytes sevenZip = writeArchive(written::sevenZipLzma2, {rom("game.nds")});
  const Bytes tarXz = writeArchive(written::tarXz, {rom("game.nds")});
  const Bytes gz = writeArchive(written::gzip, {rom("game.nds")});
  Bytes gzBadCrc = gz;
  gzBadCrc[gz.size() - 8] ^= 1;  // the trailer's first word is the CRC-32
  const auto half = [](const Bytes& b) { return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(b.size() / 2)); };
  const std::string d = "Pokémon.x is damaged: ";
  expectRefusals({
      {"zip, bad CRC-32", badCrc.image, "Pokémon.x", d + "ZIP bad CRC: 0x1483090 should be 0x12345678"},
      {"zip, stored, one byte changed", storedChanged.image, "Pokémon.x",
       d + "ZIP bad CRC: 0xa72516f1 should be 0x1483090"},
      {"zip, a bad deflate block", badBlock.image, "Pokémon.x", d + "ZIP decompression failed (-3)"},
      {"zip, cut in half", half(zip), "Pokémon.x", d + "ZIP decompression failed (-5)"},
      {"7z, cut in half", half(sevenZip), "Pokémon.x", d + "it ends before its data does (is the file complete?)"},
      {"7z, the header cut off", Bytes(sevenZip.begin(), sevenZip.end() - 20), "Pokémon.x",
       d + "Damaged 7-Zip archive"},
      {"tar.xz, cut in half", half(tarXz), "Pokémon.x", d + "Lzma library error:  No progress is possible"},
      {"gzip, cut in half", half(gz), "Pokémon.x", d + "truncated gzip input"},
      {"gzip, bad CRC-32", gzBadCrc, "Pokémon.x", d + "Pokémon fails its CRC-32 check"},
  });
}

// The size an entry declares is never trusted alone: what comes out is cut
// off at the declared size or the limit, and a declared size over the
// limit is refused before anything is decompressed.
TEST(Archive, SizeLimit) {
  // Not zeros: a compressed stream of zeros is also an empty tar archive.
  const Bytes exact(kLimit, 'N');
  const Bytes over(kLimit + 1, 'N');
  for (written kind : {written::sevenZipLzma2, written::tarXz, written::gzip}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Result<std::optional<archivedRom>> got = take(writeArchive(kind, {{"big.nds", exact}}), "x.nds.gz");
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->data.size(), static_cast<size_t>(kLimit));
  }
  zipEntryPlan bigZip{"big.nds", over};
  builtZip understated = buildZip(one(bigZip));
  putLe32(understated.image, understated.entries[0].centralAt + kCentralSize, 1 << 20);
  const std::string tooBig = "big.nds in Pokémon.x is too big to be a DS ROM";
  expectRefusals({
      {"zip, one byte over", buildZip(one(bigZip)).image, "Pokémon.x", tooBig},
      {"7z, one byte over", writeArchive(written::sevenZipLzma2, {{"big.nds", over}}), "Pokémon.x", tooBig},
      {"tar.xz, one byte over", writeArchive(written::tarXz, {{"big.nds", over}}), "Pokémon.x", tooBig},
      {"RAR 5, one byte over", buildStoredRar(5, {{"big.nds", over}}), "Pokémon.x", tooBig},
      // A lone stream declares nothing: it is stopped at the limit.
      {"gzip, one byte over", writeArchive(written::gzip, {{"big.nds", over}}), "Pokémon.nds.gz",
       "Pokémon.nds in Pokémon.nds.gz is too big to be a DS ROM"},
      {"bzip2, one byte over", writeArchive(written::bzip2, {{"big.nds", over}}), "Pokémon.nds.bz2",
       "Pokémon.nds in Pokémon.nds.bz2 is too big to be a DS ROM"},
      // libarchive takes the size from the local header, which tells the truth.
      {"zip, declares 1 MiB in its central directory", understated.image, "Pokémon.x", tooBig},
  });
}

// What is decompressed only to go past the entries that are not taken out
// is bounded at 8 times the ROM's limit: a small archive that expands to
// terabytes of padding would otherwise keep the builder busy for hours.
TEST(Archive, WhatIsReadPastIsBounded) {
  constexpr int64_t kSmallLimit = 1 << 20;
  const auto zeros = [](size_t mib) { return Bytes(mib << 20, 0); };
  const archiveEntryPlan game{"game.nds", placeholderBytes(5, 1000)};
  const std::string bounded = " holds more than 8 MiB of other files: take the .nds file out of the archive first";

  // Zip readers go past an entry of known size without decompressing it.
  // An entry of no known size, as a zip with no central directory has, is
  // counted as it comes out.
  zipEntryPlan video{"video.bin", zeros(9)};
  video.dataDescriptor = true;
  builtZip streamed = buildZip(zipPlan{{video, zipEntryPlan{game.name, game.data}}, false, ""});
  streamed.image.resize(static_cast<size_t>(streamed.entries[0].centralAt));
  expectRefusals(
      {
          {"tar.bz2, more than that before the ROM", writeArchive(written::tarBzip2, {{"video.bin", zeros(9)}, game}),
           "Pokémon.tar.bz2", "Pokémon.tar.bz2" + bounded},
          {"7z, more than that in several files after the ROM",
           writeArchive(written::sevenZipLzma2, {game, {"a.bin", zeros(3)}, {"b.bin", zeros(3)}, {"c.bin", zeros(3)}}),
           "Pokémon.7z", "Pokémon.7z" + bounded},
          {"zip with no central directory, more than that before the ROM", streamed.image, "Pokémon.zip",
           "Pokémon.zip" + bounded},
          // What was found before the bound decides where it can.
          {"tar.xz, two ROMs, then more than that",
           writeArchive(written::tarXz, {{"a.nds", game.data}, {"b.nds", game.data}, {"video.bin", zeros(9)}}),
           "Pokémon.tar.xz", "Pokémon.tar.xz holds several .nds files: a.nds, b.nds"},
          {"tar.bz2, a ROM declared past the bound", writeArchive(written::tarBzip2, {{"big.nds", zeros(10)}}),
           "Pokémon.tar.bz2", "big.nds in Pokémon.tar.bz2 is too big to be a DS ROM"},
          {"7z, a ROM too big, then more than that",
           writeArchive(written::sevenZipLzma2, {{"big.nds", zeros(2)}, {"video.bin", zeros(7)}}), "Pokémon.7z",
           "big.nds in Pokémon.7z is too big to be a DS ROM"},
      },
      kSmallLimit);

  struct Case {
    const char* name;
    Bytes archive;
  };
  const Case kTaken[] = {
      {"zip, other files far past the bound", buildZip(zipPlan{{{"video.bin", zeros(20)}, {game.name, game.data}}, false, ""}).image},
      {"tar.xz, other files of just the bound",
       writeArchive(written::tarXz, {{"a.bin", zeros(4)}, game, {"b.bin", zeros(4)}})},
  };
  for (const Case& c : kTaken) {
    SCOPED_TRACE(c.name);
    Result<std::optional<archivedRom>> got = take(c.archive, "Pokémon.x", kSmallLimit);
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_TRUE(got->has_value());
    EXPECT_TRUE(std::equal((*got)->data.begin(), (*got)->data.end(), game.data.begin(), game.data.end()));
  }
}

// Players keep their saves beside their ROMs, so a solid 7z often holds a
// save before the ROM. libarchive 3.6.2 loses its place in the solid block
// when it skips entries whose sizes add up to a multiple of 64 KiB before
// anything is read, and calls the sound archive truncated.
TEST(Archive, SolidSevenZipWithSavesBeforeTheRom) {
  struct Case {
    const char* name;
    std::vector<archiveEntryPlan> entries;
  };
  const auto save = [](const char* name, size_t bytes) { return archiveEntryPlan{name, Bytes(bytes, 0xFF)}; };
  const Case kCases[] = {
      {"a 512 KiB .bak", {save("Pokemon Platinum.bak", 512 << 10), rom("Pokemon Platinum.nds")}},
      {"a 512 KiB .sav", {save("Pokemon Platinum.sav", 512 << 10), rom("Pokemon Platinum.nds")}},
      {"a 64 KiB .dsv", {save("Pokemon Platinum.dsv", 64 << 10), rom("Pokemon Platinum.nds")}},
      {"two saves of 64 KiB together", {save("a.sav", 32 << 10), save("b.sav", 32 << 10), rom("game.nds")}},
      {"a save that is no multiple of 64 KiB", {save("a.sav", 1000), rom("game.nds")}},
      {"a save after the ROM", {rom("game.nds"), save("game.sav", 512 << 10)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<std::optional<archivedRom>> got = take(writeArchive(written::sevenZipLzma2, c.entries), "x.7z");
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_TRUE(got->has_value());
    EXPECT_TRUE(std::equal((*got)->data.begin(), (*got)->data.end(), romBytes().begin(), romBytes().end()));
  }
}

// A tar archive of a readme and the ROM, the ROM's header changed after
// its checksum was made: one digit of the checksum one higher.
Bytes tarWithBadRomHeader() {
  Bytes tar = writeArchive(written::tar, {other("readme.txt"), rom("game.nds")});
  constexpr size_t kRomHeaderAt = 1024;  // the readme's header, and its 100 bytes padded to 512
  constexpr size_t kChecksumAt = 148;    // six octal digits, a NUL and a space
  uint8_t& digit = tar[kRomHeaderAt + kChecksumAt + 5];
  digit = static_cast<uint8_t>('0' + (digit - '0' + 1) % 8);
  return tar;
}

// Archives that libarchive reads only in part, in the builder's own words:
// never libarchive's account of its own state, never "damaged" for what is
// a split part, and damage that libarchive lets through caught here.
TEST(Archive, RefusedInTheBuildersWords) {
  const Bytes sevenZip = writeArchive(written::sevenZipLzma2, {rom("game.nds")});
  const auto flippedNearTheEnd = [](Bytes b) {
    b[b.size() - 100] ^= 1;  // inside the ROM: only the end's header follows it
    return b;
  };
  builtZip wrongSize = buildZip(one(romEntry("game.nds")));
  constexpr uint64_t kLocalSize = 22;
  putLe32(wrongSize.image, wrongSize.entries[0].localAt + kLocalSize, 305000);
  Bytes tarGzBadCrc = writeArchive(written::tarGzip, {other("readme.txt"), rom("game.nds")});
  tarGzBadCrc[tarGzBadCrc.size() - 8] ^= 1;  // the trailer's first word is the CRC-32
  const std::string split = " is one part of a split archive: join the parts or take the .nds file out of them first";
  expectRefusals({
      // libarchive answers ARCHIVE_RETRY for a header that fails its checksum.
      {"tar, the ROM's header fails its checksum", tarWithBadRomHeader(), "x.tar",
       "x.tar is damaged: Damaged tar archive"},
      // A 7z keeps its header at its end: the first part of one has none.
      {"7z, first part of two", Bytes(sevenZip.begin(), sevenZip.begin() + static_cast<ptrdiff_t>(sevenZip.size() / 2)),
       "Game.7z.001", "Game.7z.001" + split},
      {"7z, second part of two", Bytes(sevenZip.begin() + static_cast<ptrdiff_t>(sevenZip.size() / 2), sevenZip.end()),
       "Game.7z.002", "Game.7z.002" + split},
      // libarchive leaves stored RAR files unchecked.
      {"RAR 4, stored, one byte changed", flippedNearTheEnd(buildStoredRar(4, {other("readme.txt"), rom("game.nds")})),
       "x.rar", "x.rar is damaged: game.nds fails its CRC-32 check"},
      {"RAR 5, stored, one byte changed", flippedNearTheEnd(buildStoredRar(5, {other("readme.txt"), rom("game.nds")})),
       "x.rar", "x.rar is damaged: game.nds fails its CRC-32 check"},
      // libarchive checks no gzip trailer; in a tar.gz it covers the whole tar.
      {"tar.gz, the trailer's CRC-32 changed", tarGzBadCrc, "x.tar.gz", "x.tar.gz is damaged: its gzip stream fails its CRC-32 check"},
      // libarchive ends these words with a line end.
      {"zip, declares more than it holds", wrongSize.image, "x.zip",
       "x.zip is damaged: ZIP uncompressed data is wrong size (read 300000, expected 305000)"},
  });
  // The same RAR archives unchanged are taken.
  for (int version : {4, 5}) {
    SCOPED_TRACE(version);
    Result<std::optional<archivedRom>> got = take(buildStoredRar(version, {other("readme.txt"), rom("game.nds")}), "x.rar");
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_TRUE(got->has_value());
  }
}

// Names of 60 KB make no readable line: a few of them, each cut short,
// then how many more there are, and the whole line under 4 KiB.
TEST(Archive, LongNamesMakeAShortLine) {
  std::vector<zipEntryPlan> library;
  for (int i = 0; i < 20; ++i) {
    library.push_back(otherEntry(std::string(1, static_cast<char>('a' + i)) + std::string(60000, 'x') + ".nds"));
  }
  std::string want = "Pokémon.zip holds several .nds files: ";
  for (int i = 0; i < 8; ++i) {
    want += (i == 0 ? "" : ", ") + std::string(1, static_cast<char>('a' + i)) + std::string(99, 'x') + "...";
  }
  want += " and 12 more";
  expectRefusals({{"20 ROMs", buildZip(zipPlan{library, false, ""}).image, "Pokémon.zip", want}});
  EXPECT_LT(want.size(), 4096u);

  zipEntryPlan locked = romEntry("é" + std::string(60000, 'x') + ".nds");
  locked.flags = 1;  // encrypted
  expectRefusals({{"one encrypted ROM", buildZip(one(locked)).image, "Pokémon.zip",
                   "é" + std::string(99, 'x') + "... in Pokémon.zip is encrypted: take the .nds file out of the archive first"}});
}

// The one place where the builder reads libarchive's words: the method of
// a zip entry it cannot decompress, which no call of libarchive gives. A
// libarchive that words it otherwise fails here, not on a player's zip.
TEST(Archive, LibarchiveNamesTheZipMethodsItCannotRead) {
  const Bytes zip = buildZip(one(romEntry("game.nds", 77))).image;
  std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
  ASSERT_EQ(archive_read_support_format_zip(a.get()), ARCHIVE_OK);
  ASSERT_EQ(archive_read_open_memory(a.get(), zip.data(), zip.size()), ARCHIVE_OK);
  archive_entry* e = nullptr;
  ASSERT_EQ(archive_read_next_header(a.get(), &e), ARCHIVE_OK);
  char block[16];
  EXPECT_EQ(archive_read_data(a.get(), block, sizeof block), ARCHIVE_FAILED);
  EXPECT_STREQ(archive_error_string(a.get()), "Unsupported ZIP compression method (77: ?" "?)");
}

// A file that fails to be read is reported in the system's words, not as
// a damaged archive.
TEST(Archive, ReadFailure) {
  class failingReader : public memoryReader {
   public:
    using memoryReader::memoryReader;
    Result<size_t> read(MutableByteView into) override {
      if (++reads > 2) return Error("read Pokémon.7z: Input/output error");
      return memoryReader::read(into);
    }
    int reads = 0;
  };
  const Bytes sevenZip = writeArchive(written::sevenZipLzma2, {rom("game.nds"), other("readme.txt")});
  failingReader reader(sevenZip);
  Result<std::optional<archivedRom>> got = takeRomFromArchive(reader, "Pokémon.7z", kLimit);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "read Pokémon.7z: Input/output error");
}

}  // namespace
}  // namespace corvane
