#include "rom/nitrofs.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/game.h"
#include "base/text.h"
#include "rom/ds_layout.h"

namespace corvane {
namespace {

constexpr int kMaxDepth = 32;

// Nothing stops a name table from listing one directory under several
// entries, and such duplicates are kept. A chain of directories that each
// list the next one twice would then be walked 2^depth times, so the walk
// has a budget: far above any real cartridge (tens of thousands of files),
// far below what would hang the program or exhaust its memory.
constexpr uint64_t kMaxWork = uint64_t{1} << 20;        // files listed plus directories walked
constexpr uint64_t kMaxPathText = uint64_t{256} << 20;  // bytes of paths and prefixes made
// The same duplicates, or files that all cover the same bytes, make a small
// ROM list gigabytes, every byte of which would be hashed and written out
// later. A sound ROM lists each byte once at most, and none is larger than
// the largest ROM the builder takes, so neither may the listed files be.
constexpr uint64_t kMaxListedBytes = kMaxRomSize;

const char kCutShort[] = "the ROM's file name table is cut short";
const char kTooMany[] = "the ROM's file name table lists too many files";
static_assert(kMaxListedBytes == uint64_t{512} << 20, "kTooLarge names the cap");
const char kTooLarge[] = "the ROM's file tables list more than 512 MiB of files";

class walker {
 public:
  walker(ByteView rom, uint64_t nameTable, uint64_t nameTableEnd, uint64_t allocTable,
         uint64_t allocTableEnd)
      : rom_(rom),
        nameTable_(nameTable),
        nameTableEnd_(nameTableEnd),
        allocTable_(allocTable),
        allocTableEnd_(allocTableEnd) {}

  Error walk(uint16_t id, const std::string& prefix, int depth) {
    if (depth > kMaxDepth) return Error("the ROM's directories nest too deeply");
    if (++work_ > kMaxWork) return Error(kTooMany);

    uint64_t entry = nameTable_ + uint64_t{id & 0xFFFu} * 8;
    if (entry + 8 > nameTableEnd_) return Error("bad directory " + hexNumber(id) + " in the ROM");
    uint64_t pos = nameTable_ + le32(rom_, entry);
    uint64_t nextFile = le16(rom_, entry + 4);

    for (;;) {
      if (pos >= nameTableEnd_) return Error(kCutShort);
      uint8_t type = rom_[pos];
      if (type == 0) return Error::success();
      uint64_t nameEnd = pos + 1 + (type & 0x7Fu);
      if (nameEnd > nameTableEnd_) return Error(kCutShort);
      std::string_view name(reinterpret_cast<const char*>(rom_.data() + pos + 1),
                            nameEnd - pos - 1);
      if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != name.npos)
        return Error("bad file name " + quoted(name) + " in the ROM");

      if (type & 0x80) {
        // The id follows the name and is not covered by the check against
        // the table's end; it may lie past the table but never past the ROM.
        if (!inRange(rom_.size(), nameEnd, 2)) return Error(kCutShort);
        uint16_t sub = le16(rom_, nameEnd);
        if (Error e = charge(prefix.size() + name.size() + 1)) return e;
        std::string subPrefix = prefix;
        subPrefix.append(name).push_back('/');
        if (Error e = walk(sub, subPrefix, depth + 1)) return e;
        pos = nameEnd + 2;
        continue;
      }

      uint64_t alloc = allocTable_ + nextFile * 8;
      if (alloc + 8 > allocTableEnd_)
        return Error("bad file number " + std::to_string(nextFile) + " in the ROM");
      uint64_t start = le32(rom_, alloc);
      uint64_t end = le32(rom_, alloc + 4);
      std::string path = prefix;
      path.append(name);
      // An empty file reads no byte, so where it points does not matter:
      // tools that trim a ROM leave empty files pointing past its new end.
      const bool empty = start == end;
      if (end < start || (!empty && end > rom_.size()))
        return Error(path + " lies outside the ROM (is the ROM complete?)");
      if (++work_ > kMaxWork) return Error(kTooMany);
      if ((listedBytes_ += end - start) > kMaxListedBytes) return Error(kTooLarge);
      if (Error e = charge(path.size())) return e;
      files_.push_back(romFile{std::move(path), empty ? rom_.last(0) : rom_.subspan(start, end - start)});
      ++nextFile;
      pos = nameEnd;
    }
  }

  std::vector<romFile>& files() { return files_; }

 private:
  Error charge(uint64_t pathBytes) {
    pathText_ += pathBytes;
    if (pathText_ > kMaxPathText) return Error(kTooMany);
    return Error::success();
  }

  ByteView rom_;
  uint64_t nameTable_;
  uint64_t nameTableEnd_;
  uint64_t allocTable_;
  uint64_t allocTableEnd_;
  uint64_t work_ = 0;
  uint64_t pathText_ = 0;
  uint64_t listedBytes_ = 0;
  std::vector<romFile> files_;
};

}  // namespace

bool hasGameCode(ByteView rom) {
  return rom.size() >= kDsHeaderSize &&
         std::string_view(reinterpret_cast<const char*>(rom.data() + kDsGameCodeAt), 4) == kGameCode;
}

Result<std::vector<romFile>> readNitroFS(ByteView rom) {
  if (rom.size() < kDsHeaderSize) return Error("the file is too small to be a DS ROM");
  std::string_view code(reinterpret_cast<const char*>(rom.data() + kDsGameCodeAt), 4);
  if (code != kGameCode) {
    return Error(std::string("this is not ") + kGameName + ": its game code is " + quoted(code) +
                 ", not " + quoted(kGameCode));
  }

  uint64_t nameTable = le32(rom, kDsNameTableAt);
  uint64_t nameTableSize = le32(rom, kDsNameTableSizeAt);
  uint64_t allocTable = le32(rom, kDsAllocTableAt);
  uint64_t allocTableSize = le32(rom, kDsAllocTableSizeAt);
  if (nameTable == 0 || allocTable == 0 || !inRange(rom.size(), nameTable, nameTableSize) ||
      !inRange(rom.size(), allocTable, allocTableSize))
    return Error("the ROM's file tables lie outside the file (is the ROM complete?)");

  // Both tables lie inside the ROM, so every position compared with their
  // ends below is a valid index once the comparison has passed.
  walker w(rom, nameTable, nameTable + nameTableSize, allocTable, allocTable + allocTableSize);
  if (Error e = w.walk(kDsRootId, std::string(), 0)) return e;

  std::vector<romFile> files = std::move(w.files());
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values: "a/b" comes before "a_b" and 0xE9 after 'z'.
  std::sort(files.begin(), files.end(),
            [](const romFile& a, const romFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace corvane
