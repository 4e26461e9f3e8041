#include "romfs/romfs.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/text.h"

namespace corvane {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;  // "no record" in every offset field
constexpr uint32_t kHeaderLength = 0x28;
constexpr uint32_t kDirRecordLength = 24;   // without the name
constexpr uint32_t kFileRecordLength = 32;  // without the name
constexpr uint32_t kHashSeed = 123456789;

struct romfsEntry;

struct romfsDir {
  std::string_view name;  // a view into the caller's path
  romfsDir* parent = nullptr;
  std::vector<romfsDir*> dirs;
  std::vector<romfsEntry*> files;
  uint32_t offset = 0;
  uint32_t nextHsh = kNone;
  std::vector<uint16_t> units;
  uint32_t sibling = kNone;
};

struct romfsEntry {
  std::string_view name;  // a view into the caller's path
  ByteView data;
  romfsDir* parent = nullptr;
  uint32_t offset = 0;
  uint64_t dataOff = 0;
  uint32_t nextHsh = kNone;
  std::vector<uint16_t> units;
  uint32_t sibling = kNone;
};

// Names are stored as their units, filled with one zero unit to a multiple
// of four bytes.
uint32_t nameSpace(const std::vector<uint16_t>& units) {
  return static_cast<uint32_t>(align(static_cast<int64_t>(2 * units.size()), 4));
}

void putName(MutableByteView block, uint64_t off, const std::vector<uint16_t>& units) {
  for (size_t i = 0; i < units.size(); ++i) putLe16(block, off + 2 * i, units[i]);
}

// Splits a path at its last "/": the directory part (empty for none) and the
// own name.
std::pair<std::string_view, std::string_view> splitLast(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

class Tree {
 public:
  Tree() { byPath_.emplace(std::string_view(), &root()); }

  romfsDir& root() { return dirs_.front(); }

  void addFile(const romFile& f) {
    auto [dirPath, name] = splitLast(f.path);
    romfsDir* dir = dirFor(dirPath);
    romfsEntry& e = entries_.emplace_back();
    e.name = name;
    e.data = f.data;
    e.parent = dir;
    dir->files.push_back(&e);
  }

 private:
  // The directory for `path`, made with its missing ancestors on first use.
  // Works upwards without recursion, so a deep path cannot exhaust the stack.
  romfsDir* dirFor(std::string_view path) {
    std::vector<std::string_view> missing;
    romfsDir* base;
    for (std::string_view p = path;; p = splitLast(p).first) {
      auto it = byPath_.find(p);
      if (it != byPath_.end()) {
        base = it->second;
        break;
      }
      missing.push_back(p);  // the empty path is the root, so this ends
    }
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
      romfsDir& d = dirs_.emplace_back();
      d.name = splitLast(*p).second;
      d.parent = base;
      base->dirs.push_back(&d);
      byPath_.emplace(*p, &d);
      base = &d;
    }
    return base;
  }

  std::deque<romfsDir> dirs_ = std::deque<romfsDir>(1);  // the root first
  std::deque<romfsEntry> entries_;
  std::unordered_map<std::string_view, romfsDir*> byPath_;
};

// Names compare byte by byte as unsigned values. Two files of the same path
// (which a well-formed ROM never has) are ordered by their contents, so the
// image still does not depend on the input order.
bool entryBefore(const romfsEntry* a, const romfsEntry* b) {
  if (a->name != b->name) return a->name < b->name;
  return std::lexicographical_compare(a->data.begin(), a->data.end(), b->data.begin(),
                                      b->data.end());
}

bool dirBefore(const romfsDir* a, const romfsDir* b) { return a->name < b->name; }

// Where every record, table and file of the image lies, worked out before
// a byte of it is written.
struct romfsLayout {
  // Breadth first: each directory, then its files, in the order in which
  // the directories leave the queue. Record offsets follow this order.
  std::vector<romfsDir*> dirs;
  std::vector<romfsEntry*> files;
  uint32_t dirMetaLength = 0;
  uint32_t fileMetaLength = 0;
  // Each table entry heads a chain through the records' next-in-bucket
  // fields.
  std::vector<uint32_t> dirTable;
  std::vector<uint32_t> fileTable;
  // The areas, in the order in which they follow the header.
  uint32_t dirTableOffset = 0;
  uint32_t dirMetaOffset = 0;
  uint32_t fileTableOffset = 0;
  uint32_t fileMetaOffset = 0;
  uint32_t fileDataOffset = 0;
};

// A hash table's length in bytes: one u32 a bucket.
uint32_t tableLength(const std::vector<uint32_t>& table) { return static_cast<uint32_t>(4 * table.size()); }

// Sorts every directory's lists and walks the tree breadth first.
void orderTree(romfsDir& root, romfsLayout& l) {
  l.dirs.push_back(&root);
  for (size_t next = 0; next < l.dirs.size(); ++next) {
    romfsDir* d = l.dirs[next];
    std::sort(d->dirs.begin(), d->dirs.end(), dirBefore);
    std::sort(d->files.begin(), d->files.end(), entryBefore);
    l.files.insert(l.files.end(), d->files.begin(), d->files.end());
    l.dirs.insert(l.dirs.end(), d->dirs.begin(), d->dirs.end());
  }
}

// Gives each record its offset and name, each file its place in the file
// data, and each record its next sibling.
//
// The metadata lengths and the header's offsets are 32-bit sums, as the
// format stores them, and stay far below 4 GiB: a DS name table gives a
// name at most 127 bytes (at most 127 UTF-16 units, so a record of at most
// 32 + 256 bytes), and the file system walk stops at 2^20 files and
// directories, so each metadata area stays under 2^20 x 288 bytes (about
// 300 MiB) and each hash table under 4 MiB.
void placeRecords(romfsLayout& l) {
  for (romfsDir* d : l.dirs) {
    d->units = utf16Name(d->name);
    d->offset = l.dirMetaLength;
    l.dirMetaLength += kDirRecordLength + nameSpace(d->units);
  }
  int64_t position = 0;
  for (romfsEntry* e : l.files) {
    e->units = utf16Name(e->name);
    e->offset = l.fileMetaLength;
    l.fileMetaLength += kFileRecordLength + nameSpace(e->units);
    position = align(position, 16);
    e->dataOff = static_cast<uint64_t>(position);
    position += static_cast<int64_t>(e->data.size());
  }
  for (romfsDir* d : l.dirs) {
    for (size_t i = 0; i + 1 < d->dirs.size(); ++i) d->dirs[i]->sibling = d->dirs[i + 1]->offset;
    for (size_t i = 0; i + 1 < d->files.size(); ++i) d->files[i]->sibling = d->files[i + 1]->offset;
  }
}

// Fills the hash tables; the record inserted last heads its chain.
void chainBuckets(romfsLayout& l) {
  const uint32_t dirBuckets = romfsBuckets(l.dirs.size());
  const uint32_t fileBuckets = romfsBuckets(l.files.size());
  l.dirTable.assign(dirBuckets, kNone);
  l.fileTable.assign(fileBuckets, kNone);
  for (romfsDir* d : l.dirs) {
    uint32_t b = romfsHash(d->parent ? d->parent->offset : 0, d->units) % dirBuckets;
    d->nextHsh = l.dirTable[b];
    l.dirTable[b] = d->offset;
  }
  for (romfsEntry* e : l.files) {
    uint32_t b = romfsHash(e->parent->offset, e->units) % fileBuckets;
    e->nextHsh = l.fileTable[b];
    l.fileTable[b] = e->offset;
  }
}

// The whole layout: records, tables, then the areas after the header in
// the order directory table, directory records, file table, file records,
// file data (on a 16-byte boundary).
romfsLayout layOut(romfsDir& root, size_t fileCount) {
  romfsLayout l;
  l.files.reserve(fileCount);
  orderTree(root, l);
  placeRecords(l);
  chainBuckets(l);
  l.dirTableOffset = kHeaderLength;
  l.dirMetaOffset = l.dirTableOffset + tableLength(l.dirTable);
  l.fileTableOffset = l.dirMetaOffset + l.dirMetaLength;
  l.fileMetaOffset = l.fileTableOffset + tableLength(l.fileTable);
  l.fileDataOffset = static_cast<uint32_t>(align(int64_t{l.fileMetaOffset} + l.fileMetaLength, 16));
  return l;
}

void putDirRecord(MutableByteView block, uint64_t at, const romfsDir& d) {
  putLe32(block, at + 0x00, d.parent ? d.parent->offset : 0);
  putLe32(block, at + 0x04, d.sibling);
  putLe32(block, at + 0x08, d.dirs.empty() ? kNone : d.dirs.front()->offset);
  putLe32(block, at + 0x0C, d.files.empty() ? kNone : d.files.front()->offset);
  putLe32(block, at + 0x10, d.nextHsh);
  putLe32(block, at + 0x14, static_cast<uint32_t>(2 * d.units.size()));
  putName(block, at + kDirRecordLength, d.units);
}

void putFileRecord(MutableByteView block, uint64_t at, const romfsEntry& e) {
  putLe32(block, at + 0x00, e.parent->offset);
  putLe32(block, at + 0x04, e.sibling);
  putLe64(block, at + 0x08, e.dataOff);
  putLe64(block, at + 0x10, e.data.size());
  putLe32(block, at + 0x18, e.nextHsh);
  putLe32(block, at + 0x1C, static_cast<uint32_t>(2 * e.units.size()));
  putName(block, at + kFileRecordLength, e.units);
}

// The metadata block: the header, both hash tables and both record areas,
// up to where the file data begins.
Bytes metadataBlock(const romfsLayout& l) {
  // The block is made zero-filled, so the name fills and the gap before the
  // file data need no writing.
  Bytes block(l.fileDataOffset, 0);
  const uint32_t header[] = {kHeaderLength,
                             l.dirTableOffset,  tableLength(l.dirTable),  l.dirMetaOffset,  l.dirMetaLength,
                             l.fileTableOffset, tableLength(l.fileTable), l.fileMetaOffset, l.fileMetaLength,
                             l.fileDataOffset};
  for (size_t i = 0; i < std::size(header); ++i) putLe32(block, 4 * i, header[i]);
  for (size_t i = 0; i < l.dirTable.size(); ++i) putLe32(block, l.dirTableOffset + 4 * i, l.dirTable[i]);
  for (size_t i = 0; i < l.fileTable.size(); ++i) putLe32(block, l.fileTableOffset + 4 * i, l.fileTable[i]);
  for (const romfsDir* d : l.dirs) putDirRecord(block, uint64_t{l.dirMetaOffset} + d->offset, *d);
  for (const romfsEntry* e : l.files) putFileRecord(block, uint64_t{l.fileMetaOffset} + e->offset, *e);
  return block;
}

}  // namespace

uint32_t romfsBuckets(uint64_t count) {
  if (count < 3) return 3;
  if (count < 19) return static_cast<uint32_t>(count | 1);
  auto hasSmallFactor = [](uint32_t v) {
    for (uint32_t p : {2u, 3u, 5u, 7u, 11u, 13u, 17u})
      if (v % p == 0) return true;
    return false;
  };
  uint32_t n = static_cast<uint32_t>(count);
  while (hasSmallFactor(n)) ++n;
  return n;
}

uint32_t romfsHash(uint32_t parentOffset, const std::vector<uint16_t>& units) {
  uint32_t h = parentOffset ^ kHashSeed;
  for (uint16_t u : units) h = (h >> 5 | h << 27) ^ u;
  return h;
}

std::vector<uint16_t> utf16Name(std::string_view name) {
  std::vector<uint16_t> units;
  units.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    size_t len;
    int32_t c = decodeUtf8(name, i, len);
    if (c < 0) {
      units.push_back(0xFFFD);
    } else if (c > 0xFFFF) {
      uint32_t v = static_cast<uint32_t>(c) - 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 | v >> 10));
      units.push_back(static_cast<uint16_t>(0xDC00 | (v & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(c));
    }
    i += len;
  }
  return units;
}

pieces buildRomFS(const std::vector<romFile>& files) {
  Tree tree;
  for (const romFile& f : files) tree.addFile(f);
  const romfsLayout layout = layOut(tree.root(), files.size());

  pieces image;
  image.add(metadataBlock(layout));
  for (const romfsEntry* e : layout.files) {
    // 0 to 15 zero bytes put the file on its 16-byte boundary.
    image.zero(int64_t{layout.fileDataOffset} + static_cast<int64_t>(e->dataOff) - image.size());
    image.add(e->data);
  }
  return image;
}

}  // namespace corvane
