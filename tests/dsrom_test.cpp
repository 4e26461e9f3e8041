#include "lib/dsrom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "base/game.h"
#include "lib/demo_rom.h"
#include "rom/nitrofs.h"

namespace corvane::fixtures {
namespace {

// The tree's shape needs only the paths and sizes; no bytes are made.
TEST(DsRom, ReferenceShape) {
  const std::vector<shapedFile> files = referenceShape();
  ASSERT_EQ(files.size(), 340u);

  std::set<std::string> dirs, top;
  std::map<size_t, int> byComponents;
  int64_t total = 0, smallest = INT64_MAX, largest = 0;
  for (const shapedFile& f : files) {
    size_t components = 1;
    for (size_t slash = f.path.find('/'); slash != std::string::npos;
         slash = f.path.find('/', slash + 1)) {
      ++components;
      dirs.insert(f.path.substr(0, slash + 1));
      if (components == 2) top.insert(f.path.substr(0, slash + 1));
    }
    ++byComponents[components];
    total += f.size;
    smallest = std::min(smallest, f.size);
    largest = std::max(largest, f.size);
  }
  EXPECT_EQ(dirs.size(), 88u);
  EXPECT_EQ(top.size(), 18u);
  EXPECT_EQ(byComponents, (std::map<size_t, int>{{2, 222}, {3, 95}, {4, 21}, {5, 2}}));
  EXPECT_EQ(total, 100'097'064);
  EXPECT_EQ(smallest, 16);
  EXPECT_EQ(largest, 16'125'840);

  // The same shape on every call, and the same bytes for each seed (the
  // files' bytes are placeholderBytes of their own seeds), not all alike.
  const std::vector<shapedFile> again = referenceShape();
  ASSERT_EQ(again.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(again[i].path, files[i].path);
    ASSERT_EQ(again[i].size, files[i].size);
  }
  EXPECT_EQ(placeholderBytes(1, 4096), placeholderBytes(1, 4096));
  EXPECT_NE(placeholderBytes(1, 64), placeholderBytes(2, 64));
}

// The image reads back, in place, as the files it was made from.
TEST(DsRom, ReadsBack) {
  dsRomPlan plan;
  plan.entries = referenceShapedFiles();
  const std::vector<dsRomEntry>& files = plan.entries;
  const dsRom rom = buildDsRom(plan);

  Result<std::vector<romFile>> read = readNitroFS(rom.image);
  ASSERT_TRUE(read) << read.error().message();
  std::vector<const dsRomEntry*> want;
  for (const dsRomEntry& f : files) want.push_back(&f);
  std::sort(want.begin(), want.end(), [](auto* a, auto* b) { return a->path < b->path; });
  ASSERT_EQ(read->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const romFile& got = (*read)[i];
    ASSERT_EQ(got.path, want[i]->path);
    ASSERT_TRUE(
        std::equal(got.data.begin(), got.data.end(), want[i]->data.begin(), want[i]->data.end()));
    ASSERT_GE(got.data.data(), rom.image.data());
    ASSERT_LE(got.data.data() + got.data.size(), rom.image.data() + rom.image.size());
  }
  EXPECT_EQ(rom.dirs.size(), 89u);
}

TEST(DsRom, Layout) {
  dsRomPlan plan;
  plan.entries = {{"f1", {1}}, {"d1/x", {2}}, {"f2", {3}}, {"d2/", {}}, {"f3", {4, 5}}};
  plan.icon = dsIconArt{};
  plan.icon->bitmap[0] = 0x21;
  plan.icon->palette[31] = 0x7F;
  const dsRom rom = buildDsRom(plan);
  ByteView img(rom.image);

  EXPECT_EQ(asText(img.subspan(kDsGameCodeAt, 4)), kGameCode);
  EXPECT_EQ(le32(img, kDsNameTableAt), rom.nameTable);
  EXPECT_EQ(le32(img, kDsNameTableSizeAt), rom.nameTableSize);
  EXPECT_EQ(le32(img, kDsAllocTableAt), rom.allocTable);
  EXPECT_EQ(le32(img, kDsAllocTableSizeAt), rom.allocTableSize);
  EXPECT_EQ(le32(img, kDsIconAt), rom.iconBlock);
  ASSERT_EQ(rom.dirs.size(), 3u);
  EXPECT_EQ(rom.dirs[0].id, 0xF000);

  // The icon block: 512-aligned, version 1, bitmap and palette in place.
  EXPECT_EQ(rom.iconBlock % 512, 0u);
  EXPECT_EQ(le16(img, rom.iconBlock), 1);
  EXPECT_EQ(img[rom.iconBlock + 0x20], 0x21);
  EXPECT_EQ(img[rom.iconBlock + 0x220 + 31], 0x7F);
  EXPECT_GE(rom.files[0].dataAt, rom.iconBlock + 0x840);
}

// The root's entry list in each order; whatever lies between them, the
// root's three files take ids 0 to 2 and d1's file comes after them.
TEST(DsRom, ListOrders) {
  const Bytes f1{0x02, 'f', '1'}, f2{0x02, 'f', '2'}, f3{0x02, 'f', '3'};
  const Bytes d1{0x82, 'd', '1', 0x01, 0xF0};  // directory "d1", id 0xF001
  const Bytes d2{0x82, 'd', '2', 0x02, 0xF0};  // directory "d2", id 0xF002
  auto list = [](std::initializer_list<Bytes> entries) {
    Bytes out;
    for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
    out.push_back(0);  // end of the list
    return out;
  };
  struct Case {
    const char* name;
    dsListOrder order;
    Bytes wantRootList;
  };
  const Case kCases[] = {
      {"files first, as ndstool", dsListOrder::filesFirst, list({f1, f2, f3, d1, d2})},
      {"alternating", dsListOrder::alternating, list({f1, d1, f2, d2, f3})},
      {"directories first", dsListOrder::dirsFirst, list({d1, d2, f1, f2, f3})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dsRomPlan plan;
    plan.entries = {{"f1", {1}}, {"d1/x", {2}}, {"f2", {3}}, {"d2/", {}}, {"f3", {4, 5}}};
    plan.listOrder = c.order;
    const dsRom rom = buildDsRom(plan);
    ByteView img(rom.image);
    EXPECT_EQ(Bytes(img.begin() + rom.dirs[0].listAt,
                    img.begin() + rom.dirs[0].listAt + c.wantRootList.size()),
              c.wantRootList);
    EXPECT_EQ(le16(img, rom.dirs[0].entryAt + 4), 0);
    EXPECT_EQ(le16(img, rom.dirs[1].entryAt + 4), 3);
  }
}

// CRC-16/MODBUS written here apart from the generator's: the register runs
// MSB first over bit-reversed bytes with the polynomial 0x8005, and the
// result is reversed at the end, the textbook form of what the generator
// computes LSB first.
uint16_t reflect(uint32_t v, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1u) << (bits - 1 - i);
  return static_cast<uint16_t>(r);
}

uint16_t modbusCrc(ByteView data) {
  uint32_t crc = 0xFFFF;  // all ones, the same reversed
  for (uint8_t b : data) {
    crc ^= uint32_t{reflect(b, 8)} << 8;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  return reflect(crc, 16);
}

// DS tools refuse an image whose header or icon CRC-16 is wrong, call its
// logo CRC-16 invalid when it is not that of the logo area, and read the
// chip size from the capacity byte.
TEST(DsRom, ChecksumsAndCapacity) {
  // The catalogue check value of CRC-16/MODBUS proves the reference itself.
  ASSERT_EQ(modbusCrc(asBytes("123456789")), 0x4B37);

  // One file after the header, the name table (0x200), the allocation
  // table (0x400) and the icon block (0x600 to 0xE40): it starts at 0x1000.
  constexpr size_t kStart = 0x1000;
  auto oneFile = [](size_t size) {
    dsRomPlan plan;
    plan.entries = {{"f", Bytes(size, 0xAB)}};
    plan.icon = dsIconArt{};
    plan.icon->bitmap[7] = 0x5A;
    return buildDsRom(plan).image;
  };
  struct Case {
    const char* name;
    Bytes rom;
    uint8_t wantCapacity;
  };
  const Case kCases[] = {
      {"512 bytes, no files", buildDsRom(dsRomPlan{}).image, 0},
      {"128 KiB exactly", oneFile(0x20000 - kStart), 0},
      {"one byte more", oneFile(0x20000 - kStart + 1), 1},
      {"4 MiB exactly", oneFile(0x400000 - kStart), 5},
      {"one byte more than 4 MiB", oneFile(0x400000 - kStart + 1), 6},
      // Its files hold 3,948,560 bytes; with its tables it stays below 4 MiB.
      {"the demo ROM", makeDemoRom(), 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ByteView img(c.rom);
    EXPECT_EQ(img[0x14], c.wantCapacity);
    // The logo area, 156 bytes at 0xC0, holds no logo: all zeros, whose
    // CRC-16 is 0xE155. The header's CRC-16 covers the logo's.
    const ByteView logo = img.subspan(0xC0, 156);
    EXPECT_TRUE(std::all_of(logo.begin(), logo.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(le16(img, 0x15C), modbusCrc(logo));
    EXPECT_EQ(le16(img, 0x15C), 0xE155);
    EXPECT_EQ(le16(img, 0x15E), modbusCrc(img.first(0x15E)));
    const uint64_t icon = le32(img, 0x68);
    if (icon != 0) {
      EXPECT_EQ(le16(img, icon + 2), modbusCrc(img.subspan(icon + 0x20, 0x820)));
    }
  }
  // The sizes the rows are named by.
  EXPECT_EQ(kCases[1].rom.size(), 0x20000u);
  EXPECT_EQ(kCases[4].rom.size(), 0x400001u);
}

}  // namespace
}  // namespace corvane::fixtures
