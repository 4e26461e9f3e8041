#include "romfs/romfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/dsrom.h"
#include "lib/romfs_reader.h"
#include "lib/writers.h"

namespace corvane {
namespace {


constexpr uint32_t kNone = 0xFFFFFFFF;

// A hand-made image, appended field by field.
class Layout {
 public:
  Layout& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Layout& u64(uint64_t v) {
    return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32));
  }
  // An ASCII name in UTF-16LE, without its fill.
  Layout& name(std::string_view ascii) {
    for (char c : ascii) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
    return *this;
  }
  Layout& zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  Layout& data(ByteView b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  Bytes bytes;
};

// Header field `i` (0 to 9) of an image.
uint32_t headerField(const Bytes& image, int i) {
  return le32(image, 4 * static_cast<uint64_t>(i));
}

TEST(RomFS, TwoFilesInTwoDirectories) {
  const Bytes rom = {'B', 'B', 'B', 'B', 'B', 'c', 'c', 'c'};
  const ByteView b = ByteView(rom).subspan(0, 5), c = ByteView(rom).subspan(5, 3);
  const pieces image = buildRomFS({{"a/b.txt", b}, {"c.txt", c}});

  Layout want;
  want.u32(0x28)    // header length
      .u32(0x28)    // directory hash table offset
      .u32(12)      // directory hash table length: 3 buckets
      .u32(52)      // directory metadata offset
      .u32(52)      // directory metadata length: root 24 + "a" 28
      .u32(104)     // file hash table offset
      .u32(12)      // file hash table length: 3 buckets
      .u32(116)     // file metadata offset
      .u32(88)      // file metadata length: two records of 44
      .u32(208);    // file data offset: 204 raised to a multiple of 16
  want.u32(0)       // bucket 0: the root
      .u32(24)      // bucket 1: "a"
      .u32(kNone);  // bucket 2: empty
  want.u32(0)       // root: parent
      .u32(kNone)   // root: no sibling
      .u32(24)      // root: first subdirectory "a"
      .u32(0)       // root: first file "c.txt"
      .u32(kNone)   // root: end of its bucket's chain
      .u32(0);      // root: empty name
  want.u32(0)       // "a": parent is the root
      .u32(kNone)   // "a": no sibling
      .u32(kNone)   // "a": no subdirectory
      .u32(44)      // "a": first file "b.txt"
      .u32(kNone)   // "a": end of its bucket's chain
      .u32(2)       // "a": name length
      .name("a")
      .zeros(2);   // fill after an odd number of units
  want.u32(kNone)  // bucket 0: empty
      .u32(0)      // bucket 1: "c.txt"
      .u32(44);    // bucket 2: "b.txt"
  want.u32(0)      // "c.txt": in the root
      .u32(kNone)  // "c.txt": no sibling
      .u64(0)      // "c.txt": data offset
      .u64(3)      // "c.txt": data length
      .u32(kNone)  // "c.txt": end of its bucket's chain
      .u32(10)     // "c.txt": name length
      .name("c.txt")
      .zeros(2);   // fill
  want.u32(24)     // "b.txt": in "a"
      .u32(kNone)  // "b.txt": no sibling
      .u64(16)     // "b.txt": data offset, on a 16-byte boundary
      .u64(5)      // "b.txt": data length
      .u32(kNone)  // "b.txt": end of its bucket's chain
      .u32(10)     // "b.txt": name length
      .name("b.txt")
      .zeros(2);  // fill
  want.zeros(4)   // up to the file data offset
      .data(c)
      .zeros(13)  // up to the next 16-byte boundary
      .data(b);

  EXPECT_EQ(collect(image), want.bytes);
  EXPECT_EQ(image.size(), 229);
  // The metadata block, then the files' own bytes, never copies of them.
  const std::vector<piece>& parts = image.parts();
  ASSERT_EQ(parts.size(), 4u);
  ASSERT_TRUE(parts[0].data);
  EXPECT_EQ(parts[0].data->size(), 208u);
  ASSERT_TRUE(parts[1].data);
  EXPECT_EQ(parts[1].data->data(), c.data());
  EXPECT_FALSE(parts[2].data);
  EXPECT_EQ(parts[2].zeros, 13);
  ASSERT_TRUE(parts[3].data);
  EXPECT_EQ(parts[3].data->data(), b.data());
}

TEST(RomFS, EmptyImage) {
  const pieces image = buildRomFS({});
  Layout want;
  want.u32(0x28).u32(0x28).u32(12).u32(52).u32(24).u32(76).u32(12).u32(88).u32(0).u32(96);
  want.u32(0).u32(kNone).u32(kNone);                               // directory table: the root
  want.u32(0).u32(kNone).u32(kNone).u32(kNone).u32(kNone).u32(0);  // root record
  want.u32(kNone).u32(kNone).u32(kNone);                           // file table: empty
  want.zeros(8);                                                   // up to the file data offset
  EXPECT_EQ(collect(image), want.bytes);
  EXPECT_EQ(image.parts().size(), 1u);
}

struct Field {
  const char* name;
  uint64_t offset;
  uint64_t want;
};

void expectFields(const Bytes& image, const std::vector<Field>& fields) {
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(le32(image, f.offset), f.want);
  }
}

TEST(RomFS, DirectoriesWithoutFilesOfTheirOwn) {
  const Bytes data = {1, 2, 3};
  const Bytes image = collect(buildRomFS({{"x/y/z.bin", data}}));
  const uint64_t dirMeta = headerField(image, 3);
  ASSERT_EQ(dirMeta, 52u);
  expectFields(image, {
                          {"directory metadata length", 0x10, 80},
                          {"bucket 0", 0x28, 0},
                          {"bucket 1", 0x2C, kNone},
                          {"bucket 2: y, then x", 0x30, 52},
                          {"root first subdirectory", dirMeta + 8, 24},
                          {"root first file", dirMeta + 12, kNone},
                          {"x parent", dirMeta + 24, 0},
                          {"x first subdirectory", dirMeta + 24 + 8, 52},
                          {"x first file", dirMeta + 24 + 12, kNone},
                          {"x next in bucket", dirMeta + 24 + 16, kNone},
                          {"y parent", dirMeta + 52, 24},
                          {"y first subdirectory", dirMeta + 52 + 8, kNone},
                          {"y first file", dirMeta + 52 + 12, 0},
                          {"y next in bucket", dirMeta + 52 + 16, 24},
                      });
  const uint64_t fileMeta = headerField(image, 7);
  EXPECT_EQ(le32(image, fileMeta), 52u);  // z.bin lies in y
}

TEST(RomFS, DirectoriesBreadthFirst) {
  // Directory order root, B, a, b, a/z: each level sorted, a level before
  // the next; the files follow their directories in that order.
  const Bytes image = collect(buildRomFS({{"b/x", {}}, {"a/z/y", {}}, {"a/w", {}}, {"B/v", {}}}));
  const uint64_t dirs = headerField(image, 3), files = headerField(image, 7);
  expectFields(image, {
                          {"root first subdirectory", dirs + 8, 24},
                          {"B sibling", dirs + 24 + 4, 52},
                          {"a sibling", dirs + 52 + 4, 80},
                          {"b sibling", dirs + 80 + 4, kNone},
                          {"a first subdirectory", dirs + 52 + 8, 108},
                          {"z parent", dirs + 108, 52},
                          {"z sibling", dirs + 108 + 4, kNone},
                          {"directory metadata length", 0x10, 136},
                      });
  const char kNames[] = {'B', 'a', 'b', 'z'};
  for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(le16(image, dirs + 24 + 28 * i + 0x18), kNames[i]);
  const char kFiles[] = {'v', 'w', 'x', 'y'};
  const uint32_t kParents[] = {24, 52, 80, 108};
  for (uint64_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(kFiles[i]);
    EXPECT_EQ(le16(image, files + 36 * i + 0x20), kFiles[i]);
    EXPECT_EQ(le32(image, files + 36 * i), kParents[i]);
  }
}

TEST(RomFS, EmptyFilesShareOneDataOffset) {
  const pieces list = buildRomFS({{"d", {}}, {"a", {}}, {"b", {}}});
  const Bytes image = collect(list);
  const uint64_t table = headerField(image, 5), meta = headerField(image, 7);
  expectFields(image, {
                          {"file metadata length", 0x20, 108},
                          {"bucket 0", table, kNone},
                          {"bucket 1: d, then a", table + 4, 72},
                          {"bucket 2", table + 8, 36},
                          {"a sibling", meta + 4, 36},
                          {"a next in bucket", meta + 0x18, kNone},
                          {"b sibling", meta + 36 + 4, 72},
                          {"b next in bucket", meta + 36 + 0x18, kNone},
                          {"d sibling", meta + 72 + 4, kNone},
                          {"d next in bucket", meta + 72 + 0x18, 0},
                      });
  for (uint64_t record : {0, 36, 72}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(le64(image, meta + record + 8), 0u);   // data offset
    EXPECT_EQ(le64(image, meta + record + 16), 0u);  // data length
  }
  EXPECT_EQ(list.size(), 208);  // the metadata block alone
  EXPECT_EQ(list.parts().size(), 4u);
}

TEST(RomFS, NamesSortByteByByte) {
  // Unsigned bytes, the first difference deciding, a prefix first.
  const Bytes image =
      collect(buildRomFS({{"\xC3\xA9", {}}, {"ab", {}}, {"a", {}}, {"_", {}}, {"B", {}}}));
  const uint64_t meta = headerField(image, 7);
  const struct {
    uint64_t record;
    uint16_t firstUnit;
    uint32_t nameLength;
  } kWant[] = {{0, 'B', 2}, {36, '_', 2}, {72, 'a', 2}, {108, 'a', 4}, {144, 0xE9, 2}};
  for (const auto& w : kWant) {
    SCOPED_TRACE(w.record);
    EXPECT_EQ(le16(image, meta + w.record + 0x20), w.firstUnit);
    EXPECT_EQ(le32(image, meta + w.record + 0x1C), w.nameLength);
  }
}

TEST(RomFS, FilesLieOnSixteenByteBoundaries) {
  const Bytes rom = placeholderBytes(1, 24);
  const ByteView view(rom);
  const pieces list = buildRomFS({{"a", view.subspan(0, 16)},
                                  {"b", view.subspan(16, 3)},
                                  {"c", view.subspan(19, 0)},
                                  {"d", view.subspan(19, 5)}});
  const Bytes image = collect(list);
  const uint64_t meta = headerField(image, 7), dataStart = headerField(image, 9);
  const uint64_t wantOffsets[] = {0, 16, 32, 32};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(le64(image, meta + 36 * i + 8), wantOffsets[i]);
  }
  // No zeros before the first file, none after a 16-byte file, none before
  // a file that follows an empty one on the same boundary.
  const std::vector<piece>& parts = list.parts();
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_EQ(parts[0].data->size(), dataStart);
  EXPECT_TRUE(parts[1].data && parts[2].data);
  EXPECT_FALSE(parts[3].data);
  EXPECT_EQ(parts[3].zeros, 13);
  EXPECT_TRUE(parts[4].data && parts[5].data);
  EXPECT_EQ(list.size(), static_cast<int64_t>(dataStart) + 32 + 5);
}

TEST(RomFS, NameUnitsAndFills) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint16_t> units;
  };
  const Case kCases[] = {
      {"odd ASCII", "c.txt", {'c', '.', 't', 'x', 't'}},
      {"even ASCII", "ab", {'a', 'b'}},
      {"two-byte sequence", "\xC3\xA9", {0xE9}},
      {"above U+FFFF", "\xF0\x9D\x84\x9E", {0xD834, 0xDD1E}},
      {"cut-short sequence", "\xE2\x82\x41", {0xFFFD, 0xFFFD, 'A'}},
      {"overlong form", "\xC0\x80", {0xFFFD, 0xFFFD}},
      {"surrogate code point", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16Name(c.bytes), c.units);
    const uint64_t nameBytes = 2 * c.units.size();
    const uint64_t fill = nameBytes % 4;

    const Bytes file = collect(buildRomFS({{c.bytes, {}}}));
    const uint64_t meta = headerField(file, 7);
    EXPECT_EQ(headerField(file, 8), 32 + nameBytes + fill);  // the one record's length
    EXPECT_EQ(le32(file, meta + 0x1C), nameBytes);
    for (size_t i = 0; i < c.units.size(); ++i)
      EXPECT_EQ(le16(file, meta + 0x20 + 2 * i), c.units[i]);
    if (fill) {
      EXPECT_EQ(le16(file, meta + 0x20 + nameBytes), 0);
    }

    const Bytes dir = collect(buildRomFS({{c.bytes + "/f", {}}}));
    const uint64_t dirMeta = headerField(dir, 3);
    EXPECT_EQ(headerField(dir, 4), 24 + 24 + nameBytes + fill);  // root and the directory
    EXPECT_EQ(le32(dir, dirMeta + 24 + 0x14), nameBytes);
    for (size_t i = 0; i < c.units.size(); ++i)
      EXPECT_EQ(le16(dir, dirMeta + 48 + 2 * i), c.units[i]);
  }
}

TEST(RomFS, Hash) {
  EXPECT_EQ(romfsHash(0, {}), 123456789u);
  EXPECT_EQ(romfsHash(24, {}), 24u ^ 123456789u);
  // 0x075BCD15 turned right by 5 is 0xA83ADE68.
  EXPECT_EQ(romfsHash(0, {'a'}), 0xA83ADE68u ^ 'a');
  EXPECT_EQ(romfsHash(24, {'a', 'b'}), 0x4B41D692u);
}

TEST(RomFS, Buckets) {
  const uint32_t kSmall[] = {3,  3,  3,  3,  5,  5,  7,  7,  9,  9,  11, 11, 13,
                             13, 15, 15, 17, 17, 19, 19, 23, 23, 23, 23, 29};
  for (uint64_t n = 0; n < std::size(kSmall); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(romfsBuckets(n), kSmall[n]);
  }
  EXPECT_EQ(romfsBuckets(89), 89u);
  EXPECT_EQ(romfsBuckets(100), 101u);
  EXPECT_EQ(romfsBuckets(340), 347u);
  EXPECT_EQ(romfsBuckets(1000), 1007u);  // 19 × 53: no factor up to 17 is enough
}

TEST(RomFS, ReferenceShapedTree) {
  const Bytes rom = placeholderBytes(7, 340 * 40);
  const std::vector<romFile> files = referenceShapedViews(rom);
  ASSERT_EQ(files.size(), 340u);
  const Bytes image = collect(buildRomFS(files));
  EXPECT_EQ(headerField(image, 2), 4 * 89u);                  // 89 directories with the root
  EXPECT_EQ(headerField(image, 6), 4 * 347u);                 // 340 files
  EXPECT_EQ(le32(image, headerField(image, 3) + 12), kNone);  // no file in the root
}

// Files of every awkward kind: empty ones, names outside ASCII, a byte that
// is not UTF-8, a file and a directory of one name, lengths around 16.
struct Awkward {
  Bytes rom = placeholderBytes(3, 200);
  std::vector<romFile> files;
  std::map<std::string, ByteView> wantWalk;

  Awkward() {
    const ByteView v(rom);
    files = {
        {"root.bin", v.subspan(0, 17)},
        {"empty", v.subspan(17, 0)},
        {"B/x", v.subspan(17, 1)},
        {"_/y", v.subspan(18, 16)},
        {"a/b/c/d/e.dat", v.subspan(34, 33)},
        {"a/b/empty1", v.subspan(67, 0)},
        {"a/b/empty2", v.subspan(67, 0)},
        {"a/b", v.subspan(67, 4)},
        {"a/\xC3\xA9t\xC3\xA9 cl\xC3\xA9/\xC3\xB1.txt", v.subspan(71, 15)},
        {"a/\xF0\x9D\x84\x9E/music", v.subspan(86, 7)},
        {"a/with space/name.with.dots", v.subspan(93, 2)},
        {"bad\xE2\x82\x41/f", v.subspan(95, 3)},
    };
    for (const romFile& f : files) wantWalk[f.path] = f.data;
    // Read back, the stray bytes are the U+FFFD they were stored as.
    wantWalk.erase("bad\xE2\x82\x41/f");
    wantWalk
        ["bad\xEF\xBF\xBD\xEF\xBF\xBD"
         "A/f"] = files.back().data;
  }
};

bool sameBytes(ByteView a, ByteView b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

TEST(RomFS, InputOrderDoesNotMatter) {
  const Awkward awkward;
  const Bytes rom = placeholderBytes(11, 340 * 40);
  const std::vector<romFile> shaped = referenceShapedViews(rom);
  for (const std::vector<romFile>* list : {&awkward.files, &shaped}) {
    const Bytes want = collect(buildRomFS(*list));
    std::vector<romFile> reordered(list->rbegin(), list->rend());
    EXPECT_EQ(collect(buildRomFS(reordered)), want);
    std::shuffle(reordered.begin(), reordered.end(), std::mt19937(42));
    EXPECT_EQ(collect(buildRomFS(reordered)), want);
  }
}

// What each file's bytes should read back as, by path.
std::map<std::string, ByteView> byPath(const std::vector<romFile>& files) {
  std::map<std::string, ByteView> m;
  for (const romFile& f : files) m[f.path] = f.data;
  return m;
}

// Every file of a tree comes back with its own bytes through the directory
// links (a walk of the whole tree) and through the hash chains (a lookup by
// path, for every `lookupStep`-th file). With 40,000 files in 5,000
// directories, both hash tables also grow with the counts.
TEST(RomFSReader, ReadsBackEveryFile) {
  const Awkward awkward;
  const Bytes shapedRom = placeholderBytes(7, 340 * 40);
  const std::vector<romFile> shaped = referenceShapedViews(shapedRom);
  const std::vector<dsRomEntry> entries = manyFiles(40000, 5000);
  std::vector<romFile> many;
  for (const dsRomEntry& e : entries) many.push_back({e.path, e.data});

  struct Case {
    const char* name;
    const std::vector<romFile>& files;
    std::map<std::string, ByteView> wantWalk;
    size_t lookupStep;
    uint32_t wantDirBuckets;  // 0: not checked
    uint32_t wantFileBuckets;
  };
  const Case kCases[] = {
      {"the reference shape", shaped, byPath(shaped), 1, 0, 0},
      {"an awkward tree", awkward.files, awkward.wantWalk, 1, 0, 0},
      {"40,000 files in 5,000 directories", many, byPath(many), 97, romfsBuckets(5001),
       romfsBuckets(40000)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const pieces list = buildRomFS(c.files);
    const Bytes image = collect(list);
    EXPECT_EQ(static_cast<int64_t>(image.size()), list.size());
    if (c.wantDirBuckets != 0) {
      EXPECT_EQ(headerField(image, 2), 4 * c.wantDirBuckets);
      EXPECT_EQ(headerField(image, 6), 4 * c.wantFileBuckets);
    }
    Result<std::map<std::string, ByteView>> walked = romfsWalk(image);
    ASSERT_TRUE(walked) << walked.error().message();
    ASSERT_EQ(walked->size(), c.wantWalk.size());
    for (const auto& [path, data] : c.wantWalk) {
      auto it = walked->find(path);
      ASSERT_NE(it, walked->end()) << path;
      ASSERT_TRUE(sameBytes(it->second, data)) << path;
    }
    for (size_t i = 0; i < c.files.size(); i += c.lookupStep) {
      const romFile& f = c.files[i];
      Result<ByteView> found = romfsLookup(image, f.path);
      ASSERT_TRUE(found) << f.path << ": " << found.error().message();
      EXPECT_TRUE(sameBytes(*found, f.data)) << f.path;
    }
  }
}

TEST(RomFSReader, ReportsBrokenImages) {
  // The two-file image: directory records at 52 (root) and 76 ("a"), file
  // records at 116 ("c.txt") and 160 ("b.txt").
  const Bytes rom = {'B', 'B', 'B', 'B', 'B', 'c', 'c', 'c'};
  const Bytes good = collect(
      buildRomFS({{"a/b.txt", ByteView(rom).first(5)}, {"c.txt", ByteView(rom).subspan(5)}}));
  struct Case {
    const char* name;
    uint64_t offset;  // where to patch, or past the end to cut the image
    uint64_t value;
    int width;           // bytes patched: 4 or 8
    const char* lookup;  // the path looked up, or nullptr for a walk
    const char* wantError;
  };
  const Case kCases[] = {
      {"cut inside the header", 39, 0, 0, nullptr, "level-3 image too short for its header"},
      {"wrong header length", 0x00, 0x20, 4, nullptr, "level-3 header length is 0x20"},
      {"no directory bucket", 0x08, 0, 4, "c.txt", "directory hash table has a bad length"},
      {"file metadata past the end", 0x20, 0xFFFFFFF0, 4, nullptr,
       "file metadata lies outside the image"},
      {"directory that is its own sibling", 76 + 4, 24, 4, nullptr,
       "directory record 0x18 is reached twice"},
      {"first subdirectory outside the area", 52 + 8, 0x1000, 4, nullptr,
       "directory record 0x1000 lies outside its area"},
      {"file in the wrong directory", 160, 0, 4, nullptr, "file record 0x2c has the wrong parent"},
      {"data length past the end", 160 + 0x10, ~uint64_t{0}, 8, "a/b.txt",
       "data of \"a/b.txt\" lies outside the image"},
      {"odd name length", 116 + 0x1C, 9, 4, "c.txt", "file record 0x0 has a bad name length"},
      {"name past the area", 116 + 0x1C, 0x7FFFFFF0, 4, nullptr,
       "file record 0x0 has a bad name length"},
      {"file chain in a circle", 116 + 0x18, 0, 4, "d",  // "d" shares the bucket of "c.txt"
       "a file hash chain does not end"},
      {"missing directory", 0, 0x28, 4, "z/b.txt", "no directory \"z\""},
      {"missing file", 0, 0x28, 4, "a/c.txt", "no file \"a/c.txt\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes image = good;
    if (c.width == 0) image.resize(c.offset);
    if (c.width == 4) putLe32(image, c.offset, static_cast<uint32_t>(c.value));
    if (c.width == 8) putLe64(image, c.offset, c.value);
    Error error = c.lookup ? romfsLookup(image, c.lookup).error() : romfsWalk(image).error();
    EXPECT_EQ(error.message(), c.wantError);
  }
}

// File data past 4 GiB: data offsets and lengths are 64-bit fields. The
// files are all views of one 16 MiB buffer, so no such amount is made.
TEST(RomFS, DataOffsetsPast4GiB) {
  constexpr uint64_t kChunk = uint64_t{16} << 20;
  constexpr uint64_t kChunks = 300;  // 4.7 GiB
  const Bytes chunk(kChunk, 0xC3);
  std::vector<romFile> files;
  for (uint64_t k = 0; k < kChunks; ++k) {
    std::string name = std::to_string(1000 + k);
    name[0] = 'f';  // "f000" to "f299", four units each
    files.push_back({name, chunk});
  }
  files.push_back({"z", ByteView(chunk).first(5)});
  const pieces image = buildRomFS(files);

  // The files are the root's, in name order; a record of a four-unit name
  // is 32 + 8 bytes long.
  const ByteView meta = *image.parts().front().data;
  const uint64_t fileMeta = le32(meta, 0x1C);
  for (uint64_t k = 0; k <= kChunks; ++k) {
    SCOPED_TRACE(k);
    const uint64_t record = fileMeta + 40 * k;
    EXPECT_EQ(le64(meta, record + 0x08), k * kChunk);
    EXPECT_EQ(le64(meta, record + 0x10), k < kChunks ? kChunk : 5u);
  }
  EXPECT_EQ(image.size(), int64_t{le32(meta, 0x24)} + static_cast<int64_t>(kChunks * kChunk) + 5);
}

}  // namespace
}  // namespace corvane
