#include "rom/nitrofs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/game.h"
#include "lib/dsrom.h"

namespace corvane {
namespace {


// Hand-made name-table pieces.

// A file entry: the type byte (bit 7 clear) gives the name's length.
Bytes fileEntry(std::string_view name) {
  Bytes b(1 + name.size());
  b[0] = static_cast<uint8_t>(name.size());
  putBytes(b, 1, asBytes(name));
  return b;
}

// A sub-directory entry: the type byte with bit 7 set, the name, the u16 id.
Bytes dirEntry(std::string_view name, uint16_t id) {
  Bytes b(1 + name.size() + 2);
  b[0] = static_cast<uint8_t>(0x80 | name.size());
  putBytes(b, 1, asBytes(name));
  putLe16(b, 1 + name.size(), id);
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One directory of a hand-made name table.
struct handDir {
  uint16_t firstFile;
  Bytes list;  // entries, and the closing zero byte where the case wants one
};

// The main table (u32 list offset, u16 first file id, u16 left zero), then
// the lists in the same order.
Bytes nameTable(const std::vector<handDir>& dirs) {
  Bytes t(dirs.size() * 8);
  uint32_t listAt = static_cast<uint32_t>(t.size());
  for (size_t i = 0; i < dirs.size(); ++i) {
    putLe32(t, i * 8, listAt);
    putLe16(t, i * 8 + 4, dirs[i].firstFile);
    t.insert(t.end(), dirs[i].list.begin(), dirs[i].list.end());
    listAt += static_cast<uint32_t>(dirs[i].list.size());
  }
  return t;
}

// Where file bytes go in a hand-made image.
constexpr uint32_t kData = 0x200;

// A hand-made image: the 512-byte header with the game code, `data` at
// 0x200, then the allocation table (start, end pairs), then the name table,
// which ends at the image's last byte. With `allocLast` the two tables swap
// places, so that the allocation table ends there instead.
Bytes handRom(const Bytes& fnt, const std::vector<std::pair<uint32_t, uint32_t>>& fat,
              const Bytes& data = {}, bool allocLast = false) {
  Bytes alloc(fat.size() * 8);
  for (size_t i = 0; i < fat.size(); ++i) {
    putLe32(alloc, i * 8, fat[i].first);
    putLe32(alloc, i * 8 + 4, fat[i].second);
  }
  const Bytes& first = allocLast ? fnt : alloc;
  const Bytes& second = allocLast ? alloc : fnt;
  const uint32_t firstAt = static_cast<uint32_t>(kData + data.size());
  const uint32_t secondAt = static_cast<uint32_t>(firstAt + first.size());
  Bytes rom(secondAt + second.size());
  putBytes(rom, kDsGameCodeAt, asBytes(kGameCode));
  putBytes(rom, kData, data);
  putBytes(rom, firstAt, first);
  putBytes(rom, secondAt, second);
  const uint32_t fntAt = allocLast ? firstAt : secondAt;
  const uint32_t fatAt = allocLast ? secondAt : firstAt;
  putLe32(rom, kDsNameTableAt, fntAt);
  putLe32(rom, kDsNameTableSizeAt, static_cast<uint32_t>(fnt.size()));
  putLe32(rom, kDsAllocTableAt, fatAt);
  putLe32(rom, kDsAllocTableSizeAt, static_cast<uint32_t>(alloc.size()));
  return rom;
}

Bytes withLe32(Bytes rom, uint64_t at, uint32_t v) {
  putLe32(rom, at, v);
  return rom;
}

// A small image made by the fixture builder: "d/f" (3 bytes) and "g".
dsRom smallRom() {
  dsRomPlan plan;
  plan.entries = {{"d/f", {1, 2, 3}}, {"g", {4}}};
  return buildDsRom(plan);
}

std::string paths(const std::vector<romFile>& files) {
  std::string out;
  for (const romFile& f : files) out += (out.empty() ? "" : ",") + f.path;
  return out;
}

// Reads `rom` and returns its paths joined by commas, or its error.
std::string outcome(const Bytes& rom) {
  Result<std::vector<romFile>> files = readNitroFS(rom);
  if (!files) return "error: " + files.error().message();
  return paths(*files);
}

const std::string kTablesOutside =
    "error: the ROM's file tables lie outside the file (is the ROM complete?)";

// A ROM and what reading it must give.
struct romCase {
  const char* name;
  Bytes rom;
  std::string want;
};

void expectOutcomes(std::span<const romCase> cases) {
  for (const romCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.rom), c.want);
  }
}

TEST(NitroFS, HeaderChecks) {
  const Bytes small = smallRom().image;
  const uint32_t size = static_cast<uint32_t>(small.size());
  const uint32_t fnt = le32(small, kDsNameTableAt);
  const uint32_t fat = le32(small, kDsAllocTableAt);
  Bytes bare512(512);
  putBytes(bare512, kDsGameCodeAt, asBytes(kGameCode));
  dsRomPlan zeroCode;
  zeroCode.gameCode = std::string(4, '\0');
  dsRomPlan otherCode;
  otherCode.gameCode = "ADAE";

  const romCase kCases[] = {
      {"511 bytes", Bytes(511), "error: the file is too small to be a DS ROM"},
      {"512 bytes go on to the tables", bare512, kTablesOutside},
      {"other game", buildDsRom(otherCode).image,
       "error: this is not Pokémon Platinum (USA): its game code is \"ADAE\", not \"CPUE\""},
      {"zero game code", buildDsRom(zeroCode).image,
       "error: this is not Pokémon Platinum (USA): its game code is \"\\x00\\x00\\x00\\x00\", not "
       "\"CPUE\""},
      {"name table at 0", withLe32(small, kDsNameTableAt, 0), kTablesOutside},
      {"allocation table at 0", withLe32(small, kDsAllocTableAt, 0), kTablesOutside},
      {"name table one byte past the end",
       withLe32(small, kDsNameTableSizeAt, size - fnt + 1), kTablesOutside},
      {"allocation table one byte past the end",
       withLe32(small, kDsAllocTableSizeAt, size - fat + 1), kTablesOutside},
      // 32-bit sums would wrap to a small number here.
      {"offset and size overflow 32 bits",
       withLe32(withLe32(small, kDsNameTableAt, 0xFFFFFFFF), kDsNameTableSizeAt,
                2),
       kTablesOutside},
      {"sound image", small, "d/f,g"},
  };
  expectOutcomes(kCases);
}

TEST(NitroFS, TableFaults) {
  const Bytes end{0};
  // The root lists "s" with id 0xF005 and the table is cut right after the
  // name, so that the id and the list's end lie past it, inside the ROM.
  Bytes idPastTable = handRom(nameTable({{0, cat({dirEntry("s", 0xF005), end})}}), {});
  putLe32(idPastTable, kDsNameTableSizeAt, 8 + 2);
  Bytes manyAllocs = handRom(nameTable({{0xFFFF, cat({fileEntry("a"), fileEntry("b"), end})}}),
                             std::vector<std::pair<uint32_t, uint32_t>>(0x10000));

  const std::string cutShort = "error: the ROM's file name table is cut short";
  const romCase kCases[] = {
      {"root entry outside the table", handRom(Bytes(4), {}),
       "error: bad directory 0xf000 in the ROM"},
      {"sub-directory entry outside the table",
       handRom(nameTable({{0, cat({dirEntry("s", 0xF001), end})}}), {}),
       "error: bad directory 0xf001 in the ROM"},
      {"empty root", handRom(nameTable({{0, end}}), {}), ""},
      {"list offset at the table's end", handRom(nameTable({{0, {}}}), {}), cutShort},
      {"list without its closing zero", handRom(nameTable({{0, fileEntry("a")}}), {{kData, kData}}),
       cutShort},
      {"name runs past the table", handRom(nameTable({{0, Bytes{5, 'a', 'b'}}}), {}), cutShort},
      {"id bytes past the ROM's end", handRom(nameTable({{0, Bytes{0x81, 's'}}}), {}), cutShort},
      {"one id byte before the ROM's end", handRom(nameTable({{0, Bytes{0x81, 's', 0x01}}}), {}),
       cutShort},
      {"id read past the table's end", idPastTable, "error: bad directory 0xf005 in the ROM"},
      {"no allocation entry", handRom(nameTable({{0, cat({fileEntry("a"), end})}}), {}),
       "error: bad file number 0 in the ROM"},
      // 0xFFFF + 1 must not wrap around to entry 0.
      {"file ids past 65535", manyAllocs, "error: bad file number 65536 in the ROM"},
      {"end before start",
       handRom(nameTable({{0, cat({dirEntry("d", 0xF001), end})}, {0, cat({fileEntry("f"), end})}}),
               {{kData + 1, kData}}, Bytes(1)),
       "error: d/f lies outside the ROM (is the ROM complete?)"},
  };
  expectOutcomes(kCases);
}

// Offsets and sizes near 4 GiB: every sum is formed in 64 bits, so none
// wraps around to a small position inside the ROM.
TEST(NitroFS, FieldsNear4GiB) {
  const Bytes small = smallRom().image;
  const Bytes end{0};
  const Bytes oneFile = nameTable({{0, cat({fileEntry("a"), end})}});
  // The root's list 0xfffffff8 bytes past the name table's start: taken in
  // 32 bits, that is 8 bytes before it, inside the ROM.
  Bytes farList = handRom(nameTable({{0, end}}), {});
  putLe32(farList, le32(farList, kDsNameTableAt), 0xFFFFFFF8);

  const std::string fileOutside = "error: a lies outside the ROM (is the ROM complete?)";
  const romCase kCases[] = {
      {"name table at 0xfffffff8, 8 bytes",
       withLe32(withLe32(small, kDsNameTableAt, 0xFFFFFFF8), kDsNameTableSizeAt,
                8),
       kTablesOutside},
      {"name table of 0xffffffff bytes", withLe32(small, kDsNameTableSizeAt, 0xFFFFFFFF),
       kTablesOutside},
      {"allocation table at 0xffffffff, 1 byte",
       withLe32(withLe32(small, kDsAllocTableAt, 0xFFFFFFFF),
                kDsAllocTableSizeAt, 1),
       kTablesOutside},
      {"allocation table of 0xfffffff8 bytes",
       withLe32(small, kDsAllocTableSizeAt, 0xFFFFFFF8), kTablesOutside},
      {"list offset 0xfffffff8", farList, "error: the ROM's file name table is cut short"},
      {"sub-directory id 0xffff", handRom(nameTable({{0, cat({dirEntry("s", 0xFFFF), end})}}), {}),
       "error: bad directory 0xffff in the ROM"},
      {"file from 0xfffffff8 to 0xffffffff", handRom(oneFile, {{0xFFFFFFF8, 0xFFFFFFFF}}),
       fileOutside},
      {"file from 0 to 0xffffffff", handRom(oneFile, {{0, 0xFFFFFFFF}}), fileOutside},
      {"file from 0xffffffff to 0", handRom(oneFile, {{0xFFFFFFFF, 0}}), fileOutside},
  };
  expectOutcomes(kCases);
}

TEST(NitroFS, FileRanges) {
  dsRomPlan plan;
  plan.entries = {{"empty", {}}, {"last", {7, 8, 9}}};
  dsRom rom = buildDsRom(plan);
  ASSERT_EQ(rom.files[1].path, "last");
  ASSERT_EQ(rom.files[1].dataAt + 3, rom.image.size());

  Result<std::vector<romFile>> files = readNitroFS(rom.image);
  ASSERT_TRUE(files) << files.error().message();
  ASSERT_EQ(files->size(), 2u);
  EXPECT_TRUE((*files)[0].data.empty());
  // The file that ends at the ROM's last byte, seen in place.
  EXPECT_EQ((*files)[1].data.data(), rom.image.data() + rom.files[1].dataAt);
  EXPECT_EQ((*files)[1].data.size(), 3u);

  Bytes past =
      withLe32(rom.image, rom.files[1].allocAt + 4, static_cast<uint32_t>(rom.image.size() + 1));
  EXPECT_EQ(outcome(past), "error: last lies outside the ROM (is the ROM complete?)");
}

// An empty file reads no byte, so its offsets may point anywhere, as they
// do in ROMs that a trimming tool cut after their last non-empty file; only
// start > end stays a fault.
TEST(NitroFS, EmptyFilesPointAnywhere) {
  const Bytes end{0};
  const Bytes twoFiles = nameTable({{0, cat({fileEntry("e"), fileEntry("x"), end})}});
  const std::pair<uint32_t, uint32_t> x{kData, kData + 2};
  const Bytes data(2);
  const uint32_t romEnd = static_cast<uint32_t>(handRom(twoFiles, {{0, 0}, x}, data).size());
  auto withE = [&](uint32_t start, uint32_t stop) { return handRom(twoFiles, {{start, stop}, x}, data); };
  const std::string eOutside = "error: e lies outside the ROM (is the ROM complete?)";
  const romCase kCases[] = {
      {"at the ROM's end", withE(romEnd, romEnd), "e,x"},
      {"one byte past the ROM's end", withE(romEnd + 1, romEnd + 1), "e,x"},
      // As in a trimmed 36,416-byte ROM whose empty file points at 0x9000.
      {"at 0x9000", withE(0x9000, 0x9000), "e,x"},
      {"at 0xffffffff", withE(0xFFFFFFFF, 0xFFFFFFFF), "e,x"},
      {"start past end, both past the ROM's end", withE(0x9001, 0x9000), eOutside},
      {"one byte, past the ROM's end", withE(0x9000, 0x9001), eOutside},
      {"one byte, ending one past the ROM's end", withE(romEnd, romEnd + 1), eOutside},
  };
  expectOutcomes(kCases);

  // The empty file's data is empty, and still a view that lies inside the ROM.
  const Bytes rom = withE(0x9000, 0x9000);
  Result<std::vector<romFile>> files = readNitroFS(rom);
  ASSERT_TRUE(files) << files.error().message();
  EXPECT_TRUE((*files)[0].data.empty());
  EXPECT_GE((*files)[0].data.data(), rom.data());
  EXPECT_LE((*files)[0].data.data(), rom.data() + rom.size());
}

TEST(NitroFS, TablesEndingAtTheRomsEnd) {
  const Bytes fnt = nameTable({{0, cat({fileEntry("a"), Bytes{0}})}});
  const std::vector<std::pair<uint32_t, uint32_t>> fat{{kData, kData + 2}};
  EXPECT_EQ(outcome(handRom(fnt, fat, Bytes(2))), "a");
  EXPECT_EQ(outcome(handRom(fnt, fat, Bytes(2), true)), "a");
}

TEST(NitroFS, Names) {
  // The root lists one entry; an empty directory 1 is there for it to name.
  auto rootListing = [](const Bytes& entry) {
    return handRom(nameTable({{0, cat({entry, Bytes{0}})}, {0, Bytes{0}}}), {{kData, kData}});
  };
  const romCase kCases[] = {
      {"sub-directory without a name", rootListing(Bytes{0x80, 0x01, 0xF0}),
       "error: bad file name \"\" in the ROM"},
      {"dot", rootListing(fileEntry(".")), "error: bad file name \".\" in the ROM"},
      {"dot dot", rootListing(dirEntry("..", 0xF001)), "error: bad file name \"..\" in the ROM"},
      {"slash", rootListing(fileEntry("a/b")), "error: bad file name \"a/b\" in the ROM"},
      {"backslash", rootListing(fileEntry("a\\b")), "error: bad file name \"a\\\\b\" in the ROM"},
      {"space", rootListing(fileEntry("a b")), "a b"},
      {"three dots", rootListing(fileEntry("...")), "..."},
      {"bytes above 0x7f", rootListing(fileEntry("\xE9t\xE9\xFF")), "\xE9t\xE9\xFF"},
  };
  expectOutcomes(kCases);
}

TEST(NitroFS, Nesting) {
  std::string deepest;
  for (int i = 0; i < 32; ++i) deepest += "d/";
  auto romWith = [](const std::string& path) {
    dsRomPlan plan;
    plan.entries = {{path, {1}}};
    return buildDsRom(plan).image;
  };
  const std::string tooDeep = "error: the ROM's directories nest too deeply";
  const romCase kCases[] = {
      {"32 levels", romWith(deepest + "f"), deepest + "f"},
      {"33 levels", romWith(deepest + "d/f"), tooDeep},
      {"33 levels, the deepest empty", romWith(deepest + "d/"), tooDeep},
      // The walk ends on the nesting bound, not in a loop.
      {"the root lists itself", handRom(nameTable({{0, cat({dirEntry("s", 0xF000), Bytes{0}})}}), {}),
       tooDeep},
  };
  expectOutcomes(kCases);
}

TEST(NitroFS, DirectoryIdUsesItsLowBits) {
  const Bytes empty{0};
  // The root names directory 3 by the id 0x0003, which has none of the
  // usual 0xF000 bits.
  Bytes fnt = nameTable({{0, cat({dirEntry("x", 0x0003), empty})},
                         {0, empty},
                         {0, empty},
                         {0, cat({fileEntry("f"), empty})}});
  EXPECT_EQ(outcome(handRom(fnt, {{kData, kData}})), "x/f");
}

TEST(NitroFS, FileIdsSkipSubDirectoryEntries) {
  // The root's files start at id 5 with a sub-directory between them; the
  // sub-directory's file has id 7. Entry n holds n bytes at kData.
  Bytes fnt =
      nameTable({{5, cat({fileEntry("a"), dirEntry("s", 0xF001), fileEntry("b"), Bytes{0}})},
                 {7, cat({fileEntry("c"), Bytes{0}})}});
  std::vector<std::pair<uint32_t, uint32_t>> fat;
  for (uint32_t n = 0; n < 8; ++n) fat.push_back({kData, kData + n});
  Bytes rom = handRom(fnt, fat, Bytes(8));
  Result<std::vector<romFile>> files = readNitroFS(rom);
  ASSERT_TRUE(files) << files.error().message();
  ASSERT_EQ(paths(*files), "a,b,s/c");
  EXPECT_EQ((*files)[0].data.size(), 5u);
  EXPECT_EQ((*files)[1].data.size(), 6u);
  EXPECT_EQ((*files)[2].data.size(), 7u);
}

TEST(NitroFS, DirectoryNamedTwiceListsItsFilesTwice) {
  Bytes fnt = nameTable({{0, cat({dirEntry("s", 0xF001), dirEntry("s", 0xF001), Bytes{0}})},
                         {0, cat({fileEntry("f"), Bytes{0}})}});
  EXPECT_EQ(outcome(handRom(fnt, {{kData, kData}})), "s/f,s/f");
}

// ndstool lists a directory's files before its sub-directories, but any
// order is a valid name table: files take ids in list order, whatever
// sub-directory entries lie between them.
TEST(NitroFS, ReadsAnyListOrder) {
  const dsListOrder kOrders[] = {dsListOrder::filesFirst, dsListOrder::alternating, dsListOrder::dirsFirst};
  for (dsListOrder order : kOrders) {
    SCOPED_TRACE(static_cast<int>(order));
    dsRomPlan plan;
    plan.listOrder = order;
    plan.entries = {{"a/x", {1}}, {"a/b/y", {2, 2}}, {"a/z", {3, 3, 3}}, {"a/c/", {}},
                    {"r", {4}},   {"a/b/d/w", {5}}, {"a/b/v", {6}}};
    const Bytes rom = buildDsRom(plan).image;
    Result<std::vector<romFile>> files = readNitroFS(rom);
    ASSERT_TRUE(files) << files.error().message();
    EXPECT_EQ(paths(*files), "a/b/d/w,a/b/v,a/b/y,a/x,a/z,r");
    const size_t wantSizes[] = {1, 1, 2, 1, 3, 1};
    const uint8_t wantFirst[] = {5, 6, 2, 1, 3, 4};
    for (size_t i = 0; i < files->size(); ++i) {
      ASSERT_EQ((*files)[i].data.size(), wantSizes[i]) << (*files)[i].path;
      EXPECT_EQ((*files)[i].data[0], wantFirst[i]) << (*files)[i].path;
    }
  }
}

TEST(NitroFS, SortsPathsByBytes) {
  dsRomPlan plan;
  for (const char* p : {"z", "a_b", "\xE9", "a/b", "B", "a/a/c", "a"})
    plan.entries.push_back({p, {}});
  EXPECT_EQ(outcome(buildDsRom(plan).image), "B,a,a/a/c,a/b,a_b,z,\xE9");
}

TEST(NitroFS, ManyFilesPass) {
  dsRomPlan plan;
  for (int d = 0; d < 100; ++d)
    for (int f = 0; f < 500; ++f)
      plan.entries.push_back({"dir" + std::to_string(d) + "/file" + std::to_string(f), {}});
  Result<std::vector<romFile>> files = readNitroFS(buildDsRom(plan).image);
  ASSERT_TRUE(files) << files.error().message();
  EXPECT_EQ(files->size(), 50000u);
}

// 40,000 files in 4,095 directories below the root, as many directories as
// a name table can number: the last one has the id 0xffff.
TEST(NitroFS, ManyFilesInManyDirectories) {
  dsRomPlan plan;
  plan.entries = manyFiles(40000, kDsMaxDirs - 1);
  const dsRom rom = buildDsRom(plan);
  ASSERT_EQ(rom.dirs.size(), kDsMaxDirs);
  ASSERT_EQ(rom.dirs.back().id, 0xFFFF);

  Result<std::vector<romFile>> files = readNitroFS(rom.image);
  ASSERT_TRUE(files) << files.error().message();
  // A map lists its keys in byte order, as the reader sorts its paths.
  std::map<std::string, const Bytes*> want;
  for (const dsRomEntry& e : plan.entries) want[e.path] = &e.data;
  ASSERT_EQ(files->size(), want.size());
  auto f = files->begin();
  for (const auto& [path, data] : want) {
    ASSERT_EQ(f->path, path);
    ASSERT_TRUE(std::equal(f->data.begin(), f->data.end(), data->begin(), data->end())) << path;
    ++f;
  }
}

// Directories that list the same directory again and again: walking every
// copy would take billions of steps or gigabytes of paths.
TEST(NitroFS, FanOutFailsFast) {
  // A chain of 33 directories, each listing the next one twice under names
  // of `nameLength` bytes; the last is empty.
  auto chain = [](size_t nameLength) {
    std::string name(nameLength, 'n');
    std::vector<handDir> dirs;
    for (uint16_t i = 0; i < 32; ++i) {
      uint16_t next = static_cast<uint16_t>(0xF000 + i + 1);
      dirs.push_back({0, cat({dirEntry(name, next), dirEntry(name, next), Bytes{0}})});
    }
    dirs.push_back({0, Bytes{0}});
    return handRom(nameTable(dirs), {});
  };
  // The root names one directory of 1,000 files 2,000 times.
  Bytes wide;
  {
    Bytes rootList;
    for (int i = 0; i < 2000; ++i) rootList = cat({rootList, dirEntry("s", 0xF001)});
    Bytes files;
    for (int i = 0; i < 1000; ++i) files = cat({files, fileEntry("f")});
    wide = handRom(nameTable({{0, cat({rootList, Bytes{0}})}, {0, cat({files, Bytes{0}})}}),
                   std::vector<std::pair<uint32_t, uint32_t>>(1000, {kData, kData}));
  }

  const std::string tooMany = "error: the ROM's file name table lists too many files";
  const romCase kCases[] = {
      {"short names", chain(1), tooMany},
      {"long names", chain(127), tooMany},
      {"many files", wide, tooMany},
  };
  expectOutcomes(kCases);
}

// Listing one directory many times over, or many files over the same
// bytes, makes a ROM of 1 MiB list gigabytes of files, each of which would
// be hashed and written out. The total stops at the largest ROM the builder
// takes; within it, repetition is read as it stands.
TEST(NitroFS, ListedBytesStopAt512MiB) {
  constexpr uint32_t kMiB = 1 << 20;
  const Bytes data = placeholderBytes(1, kMiB);
  // The root lists "a" `outer` times, "a" lists "m" `inner` times, and "m"
  // holds one file of 1 MiB.
  auto copies = [&](int outer, int inner) {
    Bytes root, mid;
    for (int i = 0; i < outer; ++i) root = cat({root, dirEntry("a", 0xF001)});
    for (int i = 0; i < inner; ++i) mid = cat({mid, dirEntry("m", 0xF002)});
    return handRom(nameTable({{0, cat({root, Bytes{0}})},
                              {0, cat({mid, Bytes{0}})},
                              {0, cat({fileEntry("f"), Bytes{0}})}}),
                   {{kData, kData + kMiB}}, data);
  };
  // `n` files in the root, each covering the same 1 MiB, with `extra` bytes
  // more for the last one.
  auto sameBytes = [&](int n, uint32_t extra = 0) {
    Bytes list;
    std::vector<std::pair<uint32_t, uint32_t>> fat(n, {kData, kData + kMiB});
    for (int i = 0; i < n; ++i) {
      const Bytes entry = fileEntry(std::string("f").append(std::to_string(i)));
      list.insert(list.end(), entry.begin(), entry.end());
    }
    list.push_back(0);
    fat.back().second += extra;
    return handRom(nameTable({{0, list}}), fat, placeholderBytes(1, kMiB + extra));
  };
  // How many files the reader lists, or its error.
  auto count = [](const Bytes& rom) {
    Result<std::vector<romFile>> files = readNitroFS(rom);
    return files ? std::to_string(files->size()) + " files" : "error: " + files.error().message();
  };

  const std::string tooLarge = "error: the ROM's file tables list more than 512 MiB of files";
  const struct {
    const char* name;
    Bytes rom;
    std::string want;
  } kCases[] = {
      {"64 x 64 copies of 1 MiB", copies(64, 64), tooLarge},
      {"3,000 files over the same 1 MiB", sameBytes(3000), tooLarge},
      {"16 x 32 copies: exactly 512 MiB", copies(16, 32), "512 files"},
      {"512 files over the same 1 MiB: exactly 512 MiB", sameBytes(512), "512 files"},
      {"one byte more", sameBytes(512, 1), tooLarge},
      {"a small folder named twice", copies(2, 1), "2 files"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count(c.rom), c.want);
  }
}

}  // namespace
}  // namespace corvane
