// The Windows executable as a file a player downloads: what it makes the
// loader fetch, and what Explorer shows of it. Read from the built file's
// bytes by an independent PE reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/builder_exe.h"
#include "fixtures/files.h"
#include "fixtures/pe_reader.h"
#include "lib/app_icon.h"
#include "main/options.h"

namespace corvane {
namespace {

using fixtures::peFile;
using fixtures::peResource;

constexpr uint32_t kIconType = 3, kIconGroupType = 14, kVersionType = 16;

// The Windows test binary reads the builder beside it; the native one, the
// Windows build's.
std::string windowsExe() {
#ifdef _WIN32
  return fixtures::kBuilderExe;
#else
  return fixtures::kWindowsBuilderExe;
#endif
}

#define READ_WINDOWS_EXE(file, pe)                                                       \
  Result<Bytes> file = loadFile(utf8Path(windowsExe()));               \
  if (!file) GTEST_SKIP() << "no Windows builder: " << file.error().message();           \
  Result<peFile> pe = fixtures::readPE(*file);                                            \
  ASSERT_TRUE(pe) << pe.error().message()

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const peResource* findResource(const peFile& pe, uint32_t type, uint32_t id) {
  for (const peResource& r : pe.resources) {
    if (r.type == type && r.id == id) return &r;
  }
  return nullptr;
}

// A DLL that is not one of Windows' KnownDLLs is looked for beside the
// program first, so whatever lies in the Downloads folder under its name
// would run inside the builder before its first line. KERNEL32 and msvcrt
// always come from the system folder; anything else is loaded at run time
// from there by full rule.
TEST(WindowsExe, ImportsOnlyKnownDlls) {
  READ_WINDOWS_EXE(file, pe);
  std::vector<std::string> imports;
  for (const std::string& name : pe->imports) imports.push_back(lower(name));
  std::sort(imports.begin(), imports.end());
  EXPECT_EQ(imports, (std::vector<std::string>{"kernel32.dll", "msvcrt.dll"}));
  EXPECT_EQ(pe->delayImports, std::vector<std::string>{});
  // No link time: linking the same objects again gives the same bytes.
  EXPECT_EQ(pe->timeStamp, 0u);
}

// Properties > Details: the product, the file's description and name, and
// the version, both as text and as the numbers made from it.
TEST(WindowsExe, VersionInformation) {
  READ_WINDOWS_EXE(file, pe);
  const peResource* res = findResource(*pe, kVersionType, 1);
  ASSERT_NE(res, nullptr);
  Result<fixtures::peVersion> v = fixtures::readVersionInfo(res->data);
  ASSERT_TRUE(v) << v.error().message();
  // kVersion "a.b.c-text": the numbers a.b.c.0, as two 32-bit halves.
  unsigned a = 0, b = 0, c = 0;
  ASSERT_EQ(std::sscanf(kVersion, "%u.%u.%u", &a, &b, &c), 3);
  EXPECT_EQ(v->fileVersionMS, a << 16 | b);
  EXPECT_EQ(v->fileVersionLS, c << 16);
  EXPECT_EQ(v->productVersionMS, a << 16 | b);
  EXPECT_EQ(v->productVersionLS, c << 16);
  // A version with a suffix ("-beta") is a pre-release.
  EXPECT_EQ(v->fileFlags & 0x2, std::string(kVersion).find('-') != std::string::npos ? 0x2u : 0u);
  EXPECT_EQ(v->strings["ProductName"], "Corvane builder");
  EXPECT_EQ(v->strings["ProductVersion"], kVersion);
  EXPECT_EQ(v->strings["FileVersion"], kVersion);
  EXPECT_EQ(v->strings["OriginalFilename"], "corvane-builder.exe");
  EXPECT_EQ(v->strings["FileDescription"], "Corvane builder: makes Corvane for the 3DS from your own DS ROM");
}

// The icon group that Explorer shows lists every image of the emblem's .ico,
// and each icon resource holds that image's bytes.
TEST(WindowsExe, IconIsTheEmblem) {
  READ_WINDOWS_EXE(file, pe);
  const Bytes ico = makeAppIcon();
  const peResource* group = findResource(*pe, kIconGroupType, 1);
  ASSERT_NE(group, nullptr);
  // GRPICONDIR: reserved, type 1, count; then 14-byte entries, each the
  // .ico's 16-byte entry with the image's resource id for its offset.
  const ByteView g = group->data;
  ASSERT_GE(g.size(), 6u);
  const uint16_t count = le16(ico, 4);
  EXPECT_EQ(le16(g, 2), 1);
  ASSERT_EQ(le16(g, 4), count);
  ASSERT_EQ(g.size(), 6u + 14u * count);
  for (uint16_t i = 0; i < count; ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const ByteView entry = g.subspan(6 + 14 * i, 14);
    const ByteView want = ByteView(ico).subspan(6 + 16 * i, 16);
    EXPECT_TRUE(std::equal(entry.begin(), entry.begin() + 12, want.begin()));
    const peResource* image = findResource(*pe, kIconType, le16(entry, 12));
    ASSERT_NE(image, nullptr);
    const ByteView wantImage = ByteView(ico).subspan(le32(want, 12), le32(want, 8));
    EXPECT_TRUE(std::equal(image->data.begin(), image->data.end(), wantImage.begin(), wantImage.end()));
  }
}

// The reader fails, naming the fault, on files that are not what it reads,
// rather than reading past them.
TEST(WindowsExe, ReaderRefusesBrokenFiles) {
  Result<Bytes> file = loadFile(utf8Path(windowsExe()));
  if (!file) GTEST_SKIP() << "no Windows builder: " << file.error().message();
  const uint32_t pe = le32(*file, 0x3C);
  struct Case {
    const char* name;
    Bytes exe;
    const char* wantError;
  };
  Bytes badSignature = *file;
  badSignature[pe] = 'X';
  Bytes noSections = *file;
  putLe16(noSections, pe + 6, 0);
  const Case kCases[] = {
      {"cut in the DOS header", Bytes(file->begin(), file->begin() + 0x3F), "no DOS header"},
      {"no PE signature", badSignature, "no PE signature"},
      {"cut in the section table", Bytes(file->begin(), file->begin() + pe + 24 + 240 + 20),
       "section table cut short"},
      {"no sections for the imports", noSections, "imports: address "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<peFile> read = fixtures::readPE(c.exe);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message().rfind(c.wantError, 0), 0u) << read.error().message();
  }
}

}  // namespace
}  // namespace corvane
