// The intake in memory: what a path names, the ROM read whole or taken out
// of its archive, and the lines printed before each outcome. A few cases
// run on the real disk, for what only the system can show.
#include "main/intake.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "lib/standin_cia.h"
#include "lib/standin_smdh.h"
#include "base/text.h"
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
  heldBytes(Bytes bytes, int64_t claimed, int64_t failAt)
      : bytes_(std::move(bytes)), claimed_(claimed), failAt_(failAt) {}
  Result<size_t> read(MutableByteView into) override {
    if (failAt_ >= 0 && at_ >= failAt_) return Error("read failed on purpose");
    Result<size_t> n = reader_.read(into);
    if (n) at_ += static_cast<int64_t>(*n);
    return n;
  }
  Error seek(int64_t offset) override {
    at_ = offset;
    return reader_.seek(offset);
  }
  int64_t size() const override { return claimed_; }

 private:
  Bytes bytes_;
  fixtures::memoryReader reader_{bytes_};
  int64_t claimed_;
  int64_t failAt_;
  int64_t at_ = 0;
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

// A tar archive whose one entry declares `size` bytes, written into its
// header as octal text with the header's checksum made again.
Bytes tarDeclaring(uint64_t size) {
  Bytes tar = fixtures::writeArchive(fixtures::written::tar, {{"game.nds", Bytes(100, 1)}});
  char field[12];
  std::snprintf(field, sizeof field, "%011llo", static_cast<unsigned long long>(size));
  std::memcpy(tar.data() + 124, field, 11);  // the size: 11 octal digits and a NUL
  std::memset(tar.data() + 148, ' ', 8);     // the checksum counts its own field as spaces
  unsigned sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += tar[i];
  char check[8];
  std::snprintf(check, sizeof check, "%06o", sum);
  std::memcpy(tar.data() + 148, check, 7);
  return tar;
}

// Archives that give no ROM: one error, after the reading line.
TEST(Intake, ArchivesThatGiveNoRom) {
  const Bytes& rom = demoRomBytes();
  using fixtures::written;
  using fixtures::zipEntryPlan;
  const auto zipOf = [](std::vector<zipEntryPlan> entries) {
    return fixtures::buildZip({std::move(entries)}).image;
  };
  zipEntryPlan locked{"game.nds", rom};
  locked.flags = 1;  // encrypted
  fixtures::builtZip badCrc = fixtures::buildZip({{{"game.nds", rom, 0}}});
  badCrc.image[badCrc.entries[0].dataAt + 0x200] ^= 1;
  // libarchive names the CRC-32 of what it read and the one the entry declares.
  const auto crcOf = [](ByteView b) { return hexNumber(::crc32(0L, b.data(), static_cast<uInt>(b.size()))); };
  Bytes flipped = rom;
  flipped[0x200] ^= 1;
  Bytes lockedRar = fixtures::buildStoredRar(4, {{"game.nds", rom}});
  lockedRar[7 + 3] |= 0x80;  // the main header's flags: the headers are encrypted
  const Bytes tarXz = fixtures::writeArchive(written::tarXz, {{"game.nds", rom}});
  const std::string takeOut = ": take the .nds file out of the archive first";

  struct Case {
    const char* file;
    Bytes bytes;
    std::string wantErr;
  };
  const Case kCases[] = {
      {"readme.zip", zipOf({{"readme.txt", {'h', 'i'}}}), "readme.zip holds no .nds file"},
      {"two.zip", zipOf({{"a.nds", rom}, {"b/b.nds", rom}}), "two.zip holds several .nds files: a.nds, b/b.nds"},
      {"two.7z", fixtures::writeArchive(written::sevenZipLzma2, {{"a.nds", rom}, {"b/b.nds", rom}}),
       "two.7z holds several .nds files: a.nds, b/b.nds"},
      {"locked.zip", zipOf({locked}), "game.nds in locked.zip is encrypted" + takeOut},
      {"locked.rar", lockedRar, "locked.rar is encrypted" + takeOut},
      {"locked.7z", fixtures::buildEncryptedHeader7z(), "locked.7z is encrypted" + takeOut},
      {"deflate64.zip", zipOf({{"game.nds", rom, 9}}), "game.nds in deflate64.zip is compressed with Deflate64" + takeOut},
      {"big.tar", tarDeclaring(600u << 20), "game.nds in big.tar is too big to be a DS ROM"},
      {"game.7z.001", fixtures::writeArchive(written::sevenZipLzma2, {{"game.nds", rom}}),
       "game.7z.001 is one part of a split archive: join the parts or take the .nds file out of them first"},
      {"bad crc.zip", badCrc.image, "bad crc.zip is damaged: ZIP bad CRC: " + crcOf(flipped) + " should be " + crcOf(rom)},
      {"cut.tar.xz", Bytes(tarXz.begin(), tarXz.begin() + static_cast<ptrdiff_t>(tarXz.size() / 2)),
       "cut.tar.xz is damaged: Lzma library error:  No progress is possible"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    memoryInput disk({{c.file, entry{fileKind::file, c.bytes}}});
    intakeRun r = intake(c.file, disk);
    EXPECT_EQ(r.printed, "Reading " + std::string(c.file) + "\n");
    ASSERT_FALSE(r.rom);
    EXPECT_EQ(r.rom.error().message(), c.wantErr);
  }
}

// Files that are plainly no DS ROM are named for what they are, after the
// reading line and before any look inside them as a ROM; a DS ROM of
// another game passes the intake whatever its name, and the ROM reader's
// words then say what it is.
TEST(Intake, FilesThatAreNoDsRom) {
  dsRomPlan otherGame;
  otherGame.gameCode = "CPUP";
  const std::string give = ": give the builder your Pokémon Platinum (USA) .nds file";
  Bytes png(4096, 0);
  putBytes(png, 0, asBytes("\x89PNG\r\n\x1A\n"));
  Bytes zstd(4096, 0);
  putBytes(zstd, 0, asBytes("\x28\xB5\x2F\xFD"));
  struct Case {
    const char* file;
    Bytes bytes;
    std::string wantErr;  // none: the intake gives the file to the ROM reader
  };
  const Case kCases[] = {
      {"Pokémon Platinum.sav", Bytes(512 << 10, 0xFF), "Pokémon Platinum.sav is a save file, not the ROM" + give},
      {"Corvane.cia", makeStandInCIA(makeStandInSmdh()),
       "Corvane.cia is a CIA (a 3DS title, as the builder makes), not a DS ROM" + give},
      {"icon.png", png, "icon.png is a picture (PNG), not a DS ROM" + give},
      {"Game.tar.zst", zstd,
       "Game.tar.zst is compressed with Zstandard, which the builder does not read: take the .nds file out of it first"},
      {"europe.sav", buildDsRom(otherGame).image, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    memoryInput disk({{c.file, entry{fileKind::file, c.bytes}}});
    intakeRun r = intake(c.file, disk);
    EXPECT_EQ(r.printed, "Reading " + std::string(c.file) + "\n");
    if (c.wantErr.empty()) {
      ASSERT_TRUE(r.rom) << r.rom.error().message();
      EXPECT_TRUE(sameBytes(*r.rom, c.bytes));
      continue;
    }
    ASSERT_FALSE(r.rom);
    EXPECT_EQ(r.rom.error().message(), c.wantErr);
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
