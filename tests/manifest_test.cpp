#include "rom/manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/dsrom.h"

namespace corvane {
namespace {

// SHA-1 of "abc" and of nothing.
const char kAbcSha1[] = "a9993e364706816aba3e25717850c26c9cd0d89d";
const char kEmptySha1[] = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

const ByteView kAbc = asBytes("abc");

// The parsed manifest as "path=sha1:size;" in map order, or the error.
std::string outcome(const std::string& text) {
  Result<manifest> m = parseManifest(asBytes(text));
  if (!m) return "error: " + m.error().message();
  std::string out;
  for (const auto& [path, e] : *m) out += path + "=" + e.sha1 + ":" + std::to_string(e.size) + ";";
  return out;
}

TEST(Manifest, Parse) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const Case kCases[] = {
      {"nothing", "", ""},
      {"line feeds", "aa 1 x\nbb 2 y\n", "x=aa:1;y=bb:2;"},
      {"carriage returns before the line feeds", "aa 1 x\r\nbb 2 y\r\n", "x=aa:1;y=bb:2;"},
      {"last line without a line end", "aa 1 x\nbb 2 y", "x=aa:1;y=bb:2;"},
      {"path with spaces", "aa 1 my  file \n", "my  file =aa:1;"},
      {"lines without two spaces skipped", "\n \naa 1\nno-spaces\nbb 2 y\n", "y=bb:2;"},
      {"last line wins", "aa 1 x\nbb 2 x\n", "x=bb:2;"},
      {"signs", "a +5 p\nb -5 q\nc +0 r\n", "p=a:5;q=b:-5;r=c:0;"},
      {"sizes near 4 GiB", "a 4294967295 p\nb 4294967296 q\n", "p=a:4294967295;q=b:4294967296;"},
      {"64-bit limits", "a 9223372036854775807 p\nb -9223372036854775808 q\n",
       "p=a:9223372036854775807;q=b:-9223372036854775808;"},
      {"empty size field", "aa 1 x\n\nbb  y\ncc 3 z\n", "error: manifest line 3: bad size \"\""},
      {"size with letters", "aa 12k x\n", "error: manifest line 1: bad size \"12k\""},
      {"sign alone", "aa - x\n", "error: manifest line 1: bad size \"-\""},
      {"two signs", "aa +-5 x\n", "error: manifest line 1: bad size \"+-5\""},
      {"too big", "aa 9223372036854775808 x\n",
       "error: manifest line 1: bad size \"9223372036854775808\""},
      {"too small", "aa -9223372036854775809 x\n",
       "error: manifest line 1: bad size \"-9223372036854775809\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.text), c.want);
  }
}

TEST(Manifest, LineLength) {
  // A record line padded with its path to `length` bytes.
  auto line = [](size_t length) { return "aa 1 " + std::string(length - 5, 'p'); };
  const std::string pathOfLongest(65535 - 5, 'p');
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const Case kCases[] = {
      {"65535 bytes", line(65535) + "\n", pathOfLongest + "=aa:1;"},
      {"65535 bytes and a carriage return", line(65535) + "\r\n", pathOfLongest + "=aa:1;"},
      {"65535 bytes at the end", "aa 1 x\n" + line(65535), pathOfLongest + "=aa:1;x=aa:1;"},
      {"65536 bytes", "aa 1 x\n" + line(65536) + "\n",
       "error: manifest line 2 is longer than 65535 bytes"},
      {"65536 bytes at the end", line(65536), "error: manifest line 1 is longer than 65535 bytes"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.text), c.want);
  }
}

TEST(Manifest, VerifyFiles) {
  const manifest m = {
      {"a/abc", {kAbcSha1, 3}},
      {"a/empty", {kEmptySha1, 0}},
  };
  struct Case {
    const char* name;
    std::vector<romFile> files;
    manifest m;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {"all match", {{"a/abc", kAbc}, {"a/empty", {}}}, m, {}},
      {"extra file", {{"a/abc", kAbc}, {"a/empty", {}}, {"x", kAbc}}, m, {"x (not in Platinum)"}},
      {"same size, other bytes", {{"a/abc", asBytes("abd")}, {"a/empty", {}}}, m, {"a/abc"}},
      {"right digest, other size",
       {{"a/abc", kAbc}, {"a/empty", {}}},
       {{"a/abc", {kAbcSha1, 4}}, {"a/empty", {kEmptySha1, 0}}},
       {"a/abc"}},
      // Cut to 32 bits, the size would be 3 and match.
      {"size past 32 bits", {{"a/abc", kAbc}}, {{"a/abc", {kAbcSha1, 0x100000003}}}, {"a/abc"}},
      {"digest in capitals",
       {{"a/abc", kAbc}},
       {{"a/abc", {"A9993E364706816ABA3E25717850C26C9CD0D89D", 3}}},
       {"a/abc"}},
      {"no files at all", {}, m, {"a/abc (missing)", "a/empty (missing)"}},
      {"listed twice",
       {{"a/abc", asBytes("xyz")}, {"a/abc", asBytes("xyz")}, {"a/empty", {}}},
       m,
       {"a/abc", "a/abc"}},
      // The suffix's space sorts before any character that could continue
      // the path.
      {"suffixes sort by byte",
       {{"bz", kAbc}, {"b/c", kAbc}, {"b!", kAbc}},
       {{"b", {kAbcSha1, 3}}, {"b!", {kEmptySha1, 0}}},
       {"b (missing)", "b!", "b/c (not in Platinum)", "bz (not in Platinum)"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(*verifyFiles(c.files, c.m), c.want);
  }
}

// 40,000 files in 5,000 directories against their own manifest, then with
// one difference of each kind.
TEST(Manifest, ManyFiles) {
  std::vector<romFile> files;
  const std::vector<dsRomEntry> entries = manyFiles(40000, 5000);
  for (const dsRomEntry& e : entries) files.push_back({e.path, e.data});
  Result<manifest> m = parseManifest(asBytes(*formatManifest(files)));
  ASSERT_TRUE(m) << m.error().message();
  ASSERT_EQ(m->size(), files.size());
  EXPECT_TRUE(verifyFiles(files, *m)->empty());

  files[0].data = kAbc;
  m->erase(files[1].path);
  const std::string gone = files.back().path;
  files.pop_back();
  std::vector<std::string> want = {files[0].path, files[1].path + " (not in Platinum)",
                                   gone + " (missing)"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(*verifyFiles(files, *m), want);
}

// However many runs the files are split into, each hashed on a thread of
// its own, every file is hashed against its own line, whichever run it falls
// in. Empty files and files of the wrong size sit between them.
TEST(Manifest, VerifyFilesSpreadOverThreads) {
  std::vector<Bytes> contents;
  for (uint8_t i = 0; i < 60; ++i)
    contents.push_back(placeholderBytes(i, i % 7 == 0 ? 0 : size_t{97} * 1024 + i * 4099));
  // Empty files at the very end start where the bytes end, in no part's
  // share but the last one's.
  contents.resize(contents.size() + 2);
  std::vector<romFile> files;
  for (size_t i = 0; i < contents.size(); ++i)
    files.push_back({"/f" + std::to_string(100 + i), contents[i]});
  Result<manifest> m = parseManifest(asBytes(*formatManifest(files)));
  ASSERT_TRUE(m) << m.error().message();

  // One changed byte in the first, a middle and the last file; one file
  // a byte short.
  std::vector<Bytes> changedContents = contents;
  std::vector<romFile> changed = files;
  std::vector<std::string> want;
  for (size_t i : {size_t{1}, size_t{30}, size_t{59}}) {
    changedContents[i][changedContents[i].size() / 2] ^= 1;
    changed[i].data = changedContents[i];
    want.push_back(files[i].path);
  }
  changed[45].data = ByteView(contents[45]).first(contents[45].size() - 1);
  want.push_back(files[45].path);
  std::sort(want.begin(), want.end());

  // 0 counts as 1; 100 parts are more than there are files, so most of
  // them start no file.
  for (size_t parts : {0, 1, 2, 3, 100}) {
    SCOPED_TRACE(parts);
    EXPECT_EQ(*verifyFiles(files, *m, parts), std::vector<std::string>());
    EXPECT_EQ(*verifyFiles(changed, *m, parts), want);
  }
}

TEST(Manifest, Report) {
  const std::string refusal =
      "this ROM is not an unmodified Pokémon Platinum (USA); the port may not run with it "
      "(--force builds it anyway)";
  // Files "f1" ... "fn" holding "abc", and the manifest of the first five.
  auto files = [](int n) {
    std::vector<romFile> out;
    for (int i = 1; i <= n; ++i) out.push_back({std::string("f").append(std::to_string(i)), kAbc});
    return out;
  };
  manifest five;
  for (const romFile& f : files(5)) five[f.path] = {kAbcSha1, 3};

  struct Case {
    const char* name;
    std::vector<romFile> files;
    manifest m;
    bool force;
    std::string wantOut;
    std::string wantError;
  };
  const Case kCases[] = {
      {"all match", files(5), five, false, "  All 5 game files match.\n", ""},
      {"one extra file", files(6), five, false,
       "  1 of the game's files differ from Pokémon Platinum (USA):\n"
       "    f6 (not in Platinum)\n",
       refusal},
      {"five differences",
       {},
       five,
       false,
       "  5 of the game's files differ from Pokémon Platinum (USA):\n"
       "    f1 (missing)\n    f2 (missing)\n    f3 (missing)\n    f4 (missing)\n    f5 (missing)\n",
       refusal},
      {"six differences",
       {{"f0", kAbc}},
       five,
       false,
       "  6 of the game's files differ from Pokémon Platinum (USA):\n"
       "    f0 (not in Platinum)\n    f1 (missing)\n    f2 (missing)\n    f3 (missing)\n"
       "    f4 (missing)\n    and 1 more\n",
       refusal},
      {"forced",
       {{"f0", kAbc}},
       five,
       true,
       "  6 of the game's files differ from Pokémon Platinum (USA):\n"
       "    f0 (not in Platinum)\n    f1 (missing)\n    f2 (missing)\n    f3 (missing)\n"
       "    f4 (missing)\n    and 1 more\n  Building anyway (--force).\n",
       ""},
      {"nothing on either side", {}, {}, false, "  All 0 game files match.\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out = "before\n";
    Error e = reportDifferences(c.files, c.m, c.force, out);
    EXPECT_EQ(out, "before\n" + c.wantOut);
    EXPECT_EQ(e.message(), c.wantError);
  }
}

// A ROM's names reach the console in the report. A control character in
// one would be obeyed there (ESC [2J clears the screen, a CR lets a line
// overwrite an earlier one), and a space at either end hides in the plain
// form: such names show quoted. Every other name shows as it is.
TEST(Manifest, ReportedNamesThatWouldMislead) {
  struct Case {
    const char* name;
    std::string path;
    std::string want;
  };
  const Case kCases[] = {
      {"plain name unchanged", "data/poketool/pokegra.narc", "data/poketool/pokegra.narc"},
      {"printable UTF-8 and quotes unchanged", "Zoé/\"a\" b", "Zoé/\"a\" b"},
      {"ESC", "a/\x1b[2J\x1b[1;31mred", "\"a/\\x1b[2J\\x1b[1;31mred\""},
      {"CR", "x\rError: none. Done", "\"x\\rError: none. Done\""},
      {"LF", "x\ny", "\"x\\ny\""},
      {"NUL", std::string("x\0y", 3), "\"x\\x00y\""},
      {"DEL", "x\x7f", "\"x\\x7f\""},
      {"C1 control (CSI)", "x\xc2\x9b" "2J", "\"x\\u009b2J\""},
      {"invalid UTF-8", "x\xff\xfe", "\"x\\xff\\xfe\""},
      {"right-to-left override", "x\xe2\x80\xaeyz", "\"x\\u202eyz\""},
      {"leading space", " leading space", "\" leading space\""},
      {"trailing space", "a/trailing ", "\"a/trailing \""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each kind of line: a file the manifest lacks, one that differs, and
    // one that is missing.
    EXPECT_EQ(*verifyFiles({{c.path, kAbc}}, {}), std::vector<std::string>{c.want + " (not in Platinum)"});
    EXPECT_EQ(*verifyFiles({{c.path, kAbc}}, {{c.path, {kEmptySha1, 3}}}), std::vector<std::string>{c.want});
    EXPECT_EQ(*verifyFiles({}, {{c.path, {kAbcSha1, 3}}}), std::vector<std::string>{c.want + " (missing)"});
  }
}

TEST(Manifest, FormatReadsBack) {
  const std::vector<romFile> files = {{"b/x y", kAbc}, {"a_b", {}}, {"a/b", kAbc}};
  const std::string text = *formatManifest(files);
  EXPECT_EQ(text,
            std::string(kAbcSha1) + " 3 a/b\n" + kEmptySha1 + " 0 a_b\n" + kAbcSha1 + " 3 b/x y\n");
  Result<manifest> m = parseManifest(asBytes(text));
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_TRUE(verifyFiles(files, *m)->empty());
}

}  // namespace
}  // namespace corvane
