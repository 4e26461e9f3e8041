#include "lib/dsrom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "base/game.h"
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

  // The root's list: files and sub-directories take turns.
  ASSERT_EQ(rom.dirs.size(), 3u);
  EXPECT_EQ(rom.dirs[0].id, 0xF000);
  const Bytes wantRootList{
      0x02, 'f', '1',              // file "f1"
      0x82, 'd', '1', 0x01, 0xF0,  // directory "d1", id 0xF001
      0x02, 'f', '2',              // file "f2"
      0x82, 'd', '2', 0x02, 0xF0,  // directory "d2", id 0xF002
      0x02, 'f', '3',              // file "f3"
      0x00,                        // end of the list
  };
  EXPECT_EQ(Bytes(img.begin() + rom.dirs[0].listAt,
                  img.begin() + rom.dirs[0].listAt + wantRootList.size()),
            wantRootList);
  // d1's file comes after the root's three.
  EXPECT_EQ(le16(img, rom.dirs[1].entryAt + 4), 3);

  // The icon block: 512-aligned, version 1, bitmap and palette in place.
  EXPECT_EQ(rom.iconBlock % 512, 0u);
  EXPECT_EQ(le16(img, rom.iconBlock), 1);
  EXPECT_EQ(img[rom.iconBlock + 0x20], 0x21);
  EXPECT_EQ(img[rom.iconBlock + 0x220 + 31], 0x7F);
  EXPECT_GE(rom.files[0].dataAt, rom.iconBlock + 0x840);
}

}  // namespace
}  // namespace corvane::fixtures
