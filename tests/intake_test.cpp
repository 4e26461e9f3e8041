// The intake in memory: what a path names, the ROM read whole or taken out
// of its archive, and the lines printed before each outcome. A few cases
// run on the real disk, for what only the system can show.
#include "main/intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/files.h"
#include "fixtures/zip.h"
#include "lib/demo_rom.h"
#include "lib/dsrom.h"
#include "rom/nitrofs.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using fixtures::ScratchDir;
using fixtures::writeFile;

// A file in memory that may claim another size than the bytes it holds (a
// file whose size the system does not know says 0), and whose reads may
// fail past a point.
class heldBytes final : public Reader {
 public:
  heldBytes(Bytes bytes, int64_t claimed, int64_t failAt) : bytes_(std::move(bytes)), claimed_(claimed), failAt_(failAt) {}
  Result<size_t> read(MutableByteView into) override {
    if (failAt_ >= 0 && static_cast<int64_t>(at_) >= failAt_) return Error("read failed on purpose");
    const size_t n = std::min(into.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(at_), n, into.begin());
    at_ += n;
    return n;
  }
  Error seek(int64_t offset) override {
    at_ = static_cast<size_t>(std::clamp<int64_t>(offset, 0, static_cast<int64_t>(bytes_.size())));
    return Error();
  }
  int64_t size() const override { return claimed_; }

 private:
  Bytes bytes_;
  int64_t claimed_;
  int64_t failAt_;
  size_t at_ = 0;
};

// What one path of the memory disk names.
struct entry {
  fileKind kind = fileKind::file;
  Bytes bytes;
  int64_t claimed = -1;  // the size the file claims; -1: its real size
  int64_t failAt = -1;   // reads fail from this offset on; -1: never
};

class memoryInput final : public inputDisk {
 public:
  explicit memoryInput(std::map<std::string, entry> entries) : entries_(std::move(entries)) {}
  Result<openedPath> open(const std::string& path) override {
    auto it = entries_.find(path);
    if (it == entries_.end()) return Error("no such file on purpose");
    const entry& e = it->second;
    const int64_t size = e.claimed >= 0 ? e.claimed : static_cast<int64_t>(e.bytes.size());
    return openedPath{e.kind, std::make_unique<heldBytes>(e.bytes, size, e.failAt)};
  }

 private:
  std::map<std::string, entry> entries_;
};

struct intakeRun {
  Result<FileBytes> rom;
  std::string printed;
};

intakeRun intake(const std::string& path, inputDisk& disk) {
  std::string printed;
  Result<FileBytes> rom = readRom(path, disk, [&](std::string_view line) { printed += line; });
  return {std::move(rom), std::move(printed)};
}

bool sameBytes(const FileBytes& got, ByteView want) {
  return std::equal(got.begin(), got.end(), want.begin(), want.end());
}

const Bytes& demoRomBytes() {
  static const Bytes rom = makeDemoRom();
  return rom;
}

// Every way the intake ends, each with the lines it prints first.
TEST(Intake, WhatThePathNames) {
  const Bytes& rom = demoRomBytes();
  const Bytes zip = fixtures::buildZip({{{"Games/Pokémon.nds", rom, 8}}}).image;
  const std::string folder = "D:/Games/Pokémon";
  struct Case {
    const char* name;
    std::string path;
    std::optional<entry> file;  // none: nothing there
    std::string wantPrinted;
    std::string wantError;  // none: the ROM's bytes come back
  };
  const Case kCases[] = {
      {"a ROM", "Games/Pokémon.nds", entry{fileKind::file, rom}, "Reading Pokémon.nds\n", ""},
      {"a ROM in a zip", "Games/Pokémon.zip", entry{fileKind::file, zip},
       "Reading Pokémon.zip\n  (taking Games/Pokémon.nds from the archive)\n", ""},
      {"a ROM of exactly the largest size", "full.nds", entry{fileKind::file, rom, kMaxRomSize},
       "Reading full.nds\n", ""},
      {"a ROM one byte larger", "over.nds", entry{fileKind::file, rom, kMaxRomSize + 1}, "",
       "over.nds is too big to be a DS ROM"},
      {"nothing there", "Games/gone.nds", std::nullopt, "", "cannot open Games/gone.nds: no such file on purpose"},
      {"a folder", folder, entry{fileKind::folder, {}}, "", folder + " is a folder, not a DS ROM"},
      {"a pipe", "Games/pipe.nds", entry{fileKind::other, {}}, "Reading pipe.nds\n", "pipe.nds is not a file"},
      {"a read that fails at the start", "bad.nds", entry{fileKind::file, rom, -1, 0}, "Reading bad.nds\n",
       "read failed on purpose"},
      {"a read that fails past the head", "bad.nds", entry{fileKind::file, rom, -1, 4096}, "Reading bad.nds\n",
       "read failed on purpose"},
      {"a zip that holds no ROM", "readme.zip",
       entry{fileKind::file, fixtures::buildZip({{{"readme.txt", Bytes{'h', 'i'}, 0}}}).image},
       "Reading readme.zip\n", "readme.zip holds no .nds file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, entry> files;
    if (c.file) files[c.path] = *c.file;
    memoryInput disk(std::move(files));
    intakeRun r = intake(c.path, disk);
    EXPECT_EQ(r.printed, c.wantPrinted);
    if (!c.wantError.empty()) {
      ASSERT_FALSE(r.rom);
      EXPECT_EQ(r.rom.error().message(), c.wantError);
      continue;
    }
    ASSERT_TRUE(r.rom) << r.rom.error().message();
    EXPECT_TRUE(sameBytes(*r.rom, rom));
  }
}

// A file whose size the system does not tell, or that is larger than it
// said, is read in growing steps: the bytes of every step must survive each
// time the buffer grows, also past 2 MiB, where a buffer in huge pages has
// to move to grow. What turns out longer than a ROM may be is refused
// without being held whole.
TEST(Intake, FileOfUnknownSizeIsReadInSteps) {
  constexpr int64_t kLimit = (3 << 20) + 5;
  const auto romOf = [](size_t size) {
    Bytes b = demoRomBytes();
    b.resize(size);
    for (size_t i = demoRomBytes().size(); i < size; ++i) b[i] = static_cast<uint8_t>(i * 7);
    return b;
  };
  struct Case {
    const char* name;
    size_t holds;
    int64_t claimed;
    bool wantRead;
  };
  const Case kCases[] = {
      {"no size", kLimit, 0, true},
      {"less than it holds", kLimit, 4096, true},
      {"no size, one byte past the limit", kLimit + 1, 0, false},
      {"no size, far past the limit", 2 * kLimit, 0, false},
      {"a small size, far past the limit", 2 * kLimit, 65536, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes content = romOf(c.holds);
    memoryInput disk({{"rom.nds", {fileKind::file, content, c.claimed}}});
    std::string printed;
    Result<FileBytes> rom = readRom("rom.nds", disk, [&](std::string_view line) { printed += line; }, kLimit);
    EXPECT_EQ(printed, "Reading rom.nds\n");
    if (!c.wantRead) {
      ASSERT_FALSE(rom);
      EXPECT_EQ(rom.error().message(), "rom.nds is too big to be a DS ROM");
      continue;
    }
    ASSERT_TRUE(rom) << rom.error().message();
    EXPECT_TRUE(sameBytes(*rom, content));
  }
}

// The system's own disk: a file read whole, whatever its size, and what
// only the system can be asked for.
TEST(Intake, RealDisk) {
  ScratchDir dir("intake é");
  const Bytes& rom = demoRomBytes();
  for (size_t size : {size_t{512}, rom.size()}) {
    SCOPED_TRACE(size);
    const Bytes content(rom.begin(), rom.begin() + static_cast<ptrdiff_t>(size));
    writeFile(dir / "Pokémon.nds", content);
    intakeRun r = intake(pathText(dir / "Pokémon.nds"), realInput());
    ASSERT_TRUE(r.rom) << r.rom.error().message();
    EXPECT_EQ(r.printed, "Reading Pokémon.nds\n");
    EXPECT_TRUE(sameBytes(*r.rom, content));
  }
  const std::string folder = pathText(dir.path());
  intakeRun r = intake(folder, realInput());
  ASSERT_FALSE(r.rom);
  EXPECT_EQ(r.rom.error().message(), folder + " is a folder, not a DS ROM");
  EXPECT_EQ(r.printed, "");
#ifndef _WIN32
  // A device that never ends, and says it is empty, is no file to read.
  r = intake("/dev/zero", realInput());
  ASSERT_FALSE(r.rom);
  EXPECT_EQ(r.rom.error().message(), "zero is not a file");
  EXPECT_EQ(r.printed, "Reading zero\n");
#endif
}

}  // namespace
}  // namespace corvane
