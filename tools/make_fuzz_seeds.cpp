// Writes the seed corpora of the fuzz targets: small inputs made from the
// fixtures and the stand-in templates, sound ones and a few broken variants,
// so that each target starts deep in the code it exercises.
//
//   make_fuzz_seeds tests/fuzz/corpus
//
// Each target's folder is emptied of files and written again; the same
// sources always give the same seeds. None of them holds game data.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/fuzz_inputs.h"
#include "fixtures/archives.h"
#include "fixtures/zip.h"
#include "lib/dsrom.h"
#include "lib/files.h"
#include "lib/gzip.h"
#include "lib/or_exit.h"
#include "lib/standin_3dsx.h"
#include "lib/standin_cia.h"
#include "lib/standin_smdh.h"
#include "main/templates.h"
#include "rom/manifest.h"
#include "smdh/icon.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Seeds are small made-up texts: zlib fails on them only for want of memory.
Bytes gzipped(ByteView data) {
  Result<Bytes> out = gzip(data);
  if (!out) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", out.error().message().c_str());
    std::exit(1);
  }
  return *out;
}

using seedList = std::vector<std::pair<std::string, Bytes>>;

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes firstBytes(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(n)); }

// The position of the first sub-directory entry in the list that begins at
// `list`: a type byte with bit 7 set, the name, the u16 id.
uint64_t firstDirEntry(const Bytes& image, uint64_t list) {
  uint64_t pos = list;
  while (image[pos] != 0 && (image[pos] & 0x80) == 0) pos += 1 + image[pos];
  return pos;
}

seedList nitrofsSeeds() {
  const dsRom rom = buildDsRom(fixtures::fuzzRomPlan());
  const Bytes& good = rom.image;

  // The root lists its first sub-directory as the root itself.
  Bytes loop = good;
  const uint64_t dirEntry = firstDirEntry(loop, rom.dirs[0].listAt);
  putLe16(loop, dirEntry + 1 + (loop[dirEntry] & 0x7F), 0xF000);
  // A slash in the root's first name.
  Bytes slash = good;
  slash[rom.dirs[0].listAt + 1] = '/';
  // The last file ends one byte past the ROM.
  Bytes past = good;
  putLe32(past, rom.files.back().allocAt + 4, static_cast<uint32_t>(good.size() + 1));
  // The icon block one byte short of its palette's end.
  Bytes shortIcon = good;
  putLe32(shortIcon, kDsIconAt, static_cast<uint32_t>(good.size() - 0x240 + 1));
  return {
      {"sound.nds", good},
      {"cut-in-tables.nds", firstBytes(good, rom.allocTable + 4)},
      {"root-lists-itself.nds", loop},
      {"slash-in-name.nds", slash},
      {"file-past-end.nds", past},
      {"icon-cut-short.nds", shortIcon},
  };
}

seedList manifestSeeds() {
  const std::vector<romFile>& files = fixtures::fuzzRomFiles();
  const std::string sound = orExit(formatManifest(files));

  // One digest changed, one file left out, one that the ROM lacks, line
  // ends with carriage returns.
  std::string differs;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string line = orExit(formatManifest({files[i]}));
    line.pop_back();
    if (i == 0) line[0] = line[0] == '0' ? '1' : '0';
    if (i != 1) differs += line + "\r\n";
  }
  differs += "da39a3ee5e6b4b0d3255bfef95601890afd80709 0 extra/file with spaces\r\n";

  return {
      {"sound.txt", textBytes(sound)},
      {"differs.txt", textBytes(differs)},
      {"sizes.txt", textBytes("a +5 p\nb -0 q\nc 9223372036854775807 r\nd -9223372036854775808 s\n"
                              "\nno-spaces\ne 1\n")},
      {"bad-size.txt", textBytes("a 1 p\nb  q\n")},
  };
}

seedList ciaSeeds() {
  const Bytes cia = makeStandInCIA(makeStandInSmdh());
  return {
      {"standin.cia", cia},
      {"header-only.cia", firstBytes(cia, 0x2020)},
      {"too-small.cia", firstBytes(cia, 0x100)},
  };
}

seedList threedsxSeeds() {
  const Bytes threedsx = makeStandIn3DSX(makeStandInSmdh());
  // An SMDH that ends the file but begins at offset 4, inside the header.
  Bytes overlapping = firstBytes(threedsx, 4);
  overlapping.insert(overlapping.end(), threedsx.end() - static_cast<ptrdiff_t>(kSmdhSize), threedsx.end());
  putLe16(overlapping, 0x04, 0x2C);
  putLe32(overlapping, 0x20, 4);
  putLe32(overlapping, 0x24, static_cast<uint32_t>(kSmdhSize));
  return {
      {"standin.3dsx", threedsx},
      {"romfs-after-smdh.3dsx", concat(threedsx, Bytes(16, 0x55))},
      {"header-only.3dsx", firstBytes(threedsx, 0x2C)},
      {"smdh-in-header.3dsx", overlapping},
  };
}

seedList gzipSeeds() {
  const Bytes one = gzipped(textBytes("Corvane"));
  Bytes badCrc = one;
  badCrc[badCrc.size() - 8] ^= 1;  // the trailer's first word is the CRC-32
  return {
      {"one-member.gz", one},
      {"two-members.gz", concat(one, gzipped(textBytes("stand-in data\n")))},
      {"empty-member.gz", gzipped({})},
      {"bad-crc.gz", badCrc},
  };
}

seedList archiveSeeds() {
  const Bytes rom = buildDsRom(fixtures::fuzzRomPlan()).image;
  fixtures::zipEntryPlan deflated{"Platinum/game.nds", rom};
  fixtures::zipEntryPlan described{"game.nds", rom};
  described.dataDescriptor = true;
  fixtures::zipEntryPlan wide{"game.nds", rom, 0};
  wide.dataDescriptor = true;
  wide.zip64 = true;
  const fixtures::zipEntryPlan folder{"Platinum/", {}};
  const fixtures::zipEntryPlan readme{"readme.txt", textBytes("stand-in data\n")};
  const Bytes sound = fixtures::buildZip({{folder, readme, deflated}}).image;
  fixtures::builtZip badCrc = fixtures::buildZip({{wide}});
  badCrc.image[badCrc.entries[0].dataAt] ^= 1;
  seedList seeds = {
      {"deflated-in-folder.zip", sound},
      {"data-descriptor.zip", fixtures::buildZip({{described}}).image},
      {"zip64.zip", fixtures::buildZip({{readme, wide}, true, "comment"}).image},
      {"two-roms.zip", fixtures::buildZip({{deflated, described}}).image},
      {"bad-crc.zip", badCrc.image},
      {"cut-short.zip", firstBytes(sound, sound.size() / 2)},
  };
  using fixtures::written;
  const std::vector<fixtures::archiveEntryPlan> entries = {
      {"Platinum/", {}}, {"readme.txt", textBytes("stand-in data\n")}, {"Platinum/game.nds", rom}};
  const std::vector<fixtures::archiveEntryPlan> alone = {{"game.nds", rom}};
  // Bombs: 2 MiB of zeros, twice the target's limit, in a few KiB. Where
  // the archive declares the size it is refused before decompressing;
  // where it does not, decompressing stops at the limit.
  const std::vector<fixtures::archiveEntryPlan> bomb = {{"game.nds", Bytes(2 << 20, 0)}};
  fixtures::zipEntryPlan zipBomb{"game.nds", Bytes(2 << 20, 0)};
  fixtures::builtZip understated = fixtures::buildZip({{zipBomb}});
  putLe32(understated.image, understated.entries[0].centralAt + 24, 1000);  // the declared size
  const std::pair<const char*, Bytes> more[] = {
      {"lzma2-solid.7z", fixtures::writeArchive(written::sevenZipLzma2, entries)},
      {"bzip2.7z", fixtures::writeArchive(written::sevenZipBzip2, entries)},
      {"deflate.7z", fixtures::writeArchive(written::sevenZipDeflate, entries)},
      {"stored.7z", fixtures::writeArchive(written::sevenZipStored, entries)},
      {"plain.tar", fixtures::writeArchive(written::tar, entries)},
      {"gzip.tar.gz", fixtures::writeArchive(written::tarGzip, entries)},
      {"xz.tar.xz", fixtures::writeArchive(written::tarXz, entries)},
      {"bzip2.tar.bz2", fixtures::writeArchive(written::tarBzip2, entries)},
      {"lone.nds.gz", fixtures::writeArchive(written::gzip, alone)},
      {"lone.nds.xz", fixtures::writeArchive(written::xz, alone)},
      {"lone.nds.bz2", fixtures::writeArchive(written::bzip2, alone)},
      {"stored4.rar", fixtures::buildStoredRar(4, entries)},
      {"stored5.rar", fixtures::buildStoredRar(5, entries)},
      {"volume4.rar", fixtures::buildStoredRar(4, alone, true)},
      {"volume5.rar", fixtures::buildStoredRar(5, alone, true)},
      {"bomb.7z", fixtures::writeArchive(written::sevenZipLzma2, bomb)},
      {"bomb.tar.xz", fixtures::writeArchive(written::tarXz, bomb)},
      {"bomb.nds.gz", fixtures::writeArchive(written::gzip, bomb)},
      {"bomb.nds.bz2", fixtures::writeArchive(written::bzip2, bomb)},
      {"bomb.zip", fixtures::buildZip({{zipBomb}}).image},
      {"understated-bomb.zip", understated.image},
  };
  for (const auto& seed : more) seeds.push_back(seed);
  // A save before the ROM in one solid block, as players keep them: the
  // way past it must not lose the reader's place in the block.
  seeds.push_back({"save-before-rom-solid.7z",
                   fixtures::writeArchive(written::sevenZipLzma2,
                                          {{"Platinum.sav", Bytes(512 << 10, 0xFF)}, {"Platinum.nds", rom}})});
  // The ROM's header failing its checksum, after a folder and a readme
  // (each a 512-byte header, the readme's data padded to 512 bytes).
  Bytes badHeader = fixtures::writeArchive(written::tar, entries);
  badHeader[3 * 512 + 148 + 5] ^= 1;  // a digit of the checksum, still octal
  seeds.push_back({"bad-header-checksum.tar", badHeader});
  // One byte of the stored ROM changed: only its CRC-32 tells.
  for (int version : {4, 5}) {
    Bytes changed = fixtures::buildStoredRar(version, entries);
    changed[changed.size() - 100] ^= 1;
    seeds.push_back({version == 4 ? "changed4.rar" : "changed5.rar", changed});
  }
  return seeds;
}

bool writeSeeds(const fs::path& dir, const seedList& seeds) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) fs::remove(e.path(), ec);
  for (const auto& [name, data] : seeds) {
    if (Error err = saveFile(dir / name, data)) {
      std::fprintf(stderr, "make_fuzz_seeds: %s\n", err.message().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  using namespace corvane;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  const fs::path root = utf8Path(out);
  const std::pair<const char*, seedList> targets[] = {
      {"nitrofs_fuzz", nitrofsSeeds()},   {"manifest_fuzz", manifestSeeds()},
      {"cia_fuzz", ciaSeeds()},           {"threedsx_fuzz", threedsxSeeds()},
      {"gzip_fuzz", gzipSeeds()},         {"archive_fuzz", archiveSeeds()},
  };
  for (const auto& [name, seeds] : targets)
    if (!writeSeeds(root / name, seeds)) return 1;
  return 0;
}
