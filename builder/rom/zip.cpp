#include "rom/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"

namespace corvane {
namespace {

// Record signatures, as the little-endian words that begin each record.
constexpr uint32_t kLocalHeaderSig = 0x04034b50;    // "PK\3\4"
constexpr uint32_t kCentralEntrySig = 0x02014b50;   // "PK\1\2"
constexpr uint32_t kEndRecordSig = 0x06054b50;      // "PK\5\6"
constexpr uint32_t kZip64EndSig = 0x06064b50;       // "PK\6\6"
constexpr uint32_t kZip64LocatorSig = 0x07064b50;   // "PK\6\7"
constexpr uint32_t kSpannedMarkerSig = 0x08074b50;  // "PK\7\8", before the first local header

constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint64_t kCentralEntrySize = 46;
constexpr uint64_t kEndRecordSize = 22;
constexpr uint64_t kZip64LocatorSize = 20;
constexpr uint64_t kZip64EndSize = 56;
// The end record closes the archive, followed only by a comment of at most
// 65535 bytes, so it lies within this distance of the end.
constexpr uint64_t kEndSearch = kEndRecordSize + 65535;

constexpr uint16_t kFlagEncrypted = 1 << 0;
constexpr uint16_t kFlagStrongEncryption = 1 << 6;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kMethodAes = 99;  // WinZip's AES: the real method is in an extra field
constexpr uint16_t kZip64ExtraId = 0x0001;

// Inflated in steps of this size, each step's CRC-32 taken while the bytes
// are still in the cache.
constexpr size_t kInflateStep = 1 << 20;

bool startsWith(ByteView file, std::initializer_list<uint8_t> sig) {
  return file.size() >= sig.size() && std::equal(sig.begin(), sig.end(), file.begin());
}

// The offset of the end record, or none. A record counts only where its
// comment reaches exactly to the end of the file, so that the signature's
// bytes inside a comment or in compressed data are passed over.
std::optional<uint64_t> findEndRecord(ByteView file) {
  if (file.size() < kEndRecordSize) return std::nullopt;
  const uint64_t last = file.size() - kEndRecordSize;
  const uint64_t first = file.size() > kEndSearch ? file.size() - kEndSearch : 0;
  for (uint64_t at = last + 1; at-- > first;) {
    if (le32(file, at) == kEndRecordSig && le16(file, at + 20) == last - at) return at;
  }
  return std::nullopt;
}

// Where the central directory lies and how many entries it holds.
struct directory {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
};

// An archive too large for the plain end record's fields (they are then all
// ones) has a ZIP64 end record as well, found through the locator just
// before the plain one; where it is, its fields are the ones that count.
Result<directory> readDirectory(ByteView file, uint64_t end) {
  directory dir{le32(file, end + 16), le32(file, end + 12), le16(file, end + 10)};
  if (end >= kZip64LocatorSize && le32(file, end - kZip64LocatorSize) == kZip64LocatorSig) {
    const uint64_t at = le64(file, end - kZip64LocatorSize + 8);
    if (!inRange(file.size(), at, kZip64EndSize) || le32(file, at) != kZip64EndSig) {
      return Error("its ZIP64 end record lies outside the file");
    }
    dir.entries = le64(file, at + 32);
    dir.size = le64(file, at + 40);
    dir.offset = le64(file, at + 48);
  }
  if (!inRange(file.size(), dir.offset, dir.size)) {
    return Error("its central directory lies outside the file");
  }
  return dir;
}

// One entry of the central directory, as far as the choice of the ROM needs it.
struct centralEntry {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t packedSize = 0;
  uint64_t size = 0;
  uint64_t localAt = 0;
  std::string name;
  ByteView extra;
};

// An entry of a folder ends in a slash. The ._ files that macOS adds under
// __MACOSX/ hold a file's extended attributes, not the file, and keep its
// name: they would make every archive made on a Mac hold two ROMs.
bool isRomEntry(std::string_view name) {
  if (name.size() < 4 || name.back() == '/') return false;
  if (name.starts_with("__MACOSX/")) return false;
  std::string ext(name.substr(name.size() - 4));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return ext == ".nds";
}

// The entries of the central directory whose names make them ROMs; the
// others are only stepped over, so that an archive of a million small
// files costs no memory.
Result<std::vector<centralEntry>> romEntries(ByteView file, const directory& dir) {
  const ByteView cd = file.subspan(dir.offset, dir.size);
  std::vector<centralEntry> entries;
  uint64_t pos = 0;
  // Each entry takes at least 46 bytes of the directory, so the count it
  // declares cannot make this loop run longer than the directory is.
  for (uint64_t i = 0; i < dir.entries; ++i) {
    if (!inRange(cd.size(), pos, kCentralEntrySize) || le32(cd, pos) != kCentralEntrySig) {
      return Error("entry " + std::to_string(i + 1) + " of its central directory is missing");
    }
    const uint64_t nameLen = le16(cd, pos + 28), extraLen = le16(cd, pos + 30),
                   commentLen = le16(cd, pos + 32);
    const uint64_t total = kCentralEntrySize + nameLen + extraLen + commentLen;
    if (!inRange(cd.size(), pos, total)) {
      return Error("entry " + std::to_string(i + 1) + " of its central directory is cut short");
    }
    const ByteView name = cd.subspan(pos + kCentralEntrySize, nameLen);
    if (isRomEntry(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()))) {
      centralEntry e;
      e.flags = le16(cd, pos + 8);
      e.method = le16(cd, pos + 10);
      e.crc = le32(cd, pos + 16);
      e.packedSize = le32(cd, pos + 20);
      e.size = le32(cd, pos + 24);
      e.localAt = le32(cd, pos + 42);
      e.name = asText(name);
      e.extra = cd.subspan(pos + kCentralEntrySize + nameLen, extraLen);
      entries.push_back(std::move(e));
    }
    pos += total;
  }
  return entries;
}

// Sizes and the local header's offset that do not fit 32 bits are all ones
// in the entry and follow, in this order and only those, in the ZIP64 extra
// field.
Error applyZip64(centralEntry& e, const std::string& shown) {
  const bool wantSize = e.size == 0xFFFFFFFF, wantPacked = e.packedSize == 0xFFFFFFFF,
             wantLocal = e.localAt == 0xFFFFFFFF;
  if (!wantSize && !wantPacked && !wantLocal) return Error();
  uint64_t pos = 0;
  while (inRange(e.extra.size(), pos, 4)) {
    const uint16_t id = le16(e.extra, pos);
    const uint64_t len = le16(e.extra, pos + 2);
    if (!inRange(e.extra.size(), pos + 4, len)) break;
    if (id == kZip64ExtraId) {
      const ByteView field = e.extra.subspan(pos + 4, len);
      uint64_t at = 0;
      for (auto [want, value] : {std::pair{wantSize, &e.size}, std::pair{wantPacked, &e.packedSize},
                                 std::pair{wantLocal, &e.localAt}}) {
        if (!want) continue;
        if (!inRange(field.size(), at, 8)) return Error("the ZIP64 sizes of " + shown + " are cut short");
        *value = le64(field, at);
        at += 8;
      }
      return Error();
    }
    pos += 4 + len;
  }
  return Error("the ZIP64 sizes of " + shown + " are missing");
}

std::string methodName(uint16_t method) {
  switch (method) {
    case 9: return "Deflate64";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "xz";
    case 98: return "PPMd";
    default: return "method " + std::to_string(method);
  }
}

// Inflates `packed` into `out`, which has room for exactly the size the
// entry declares; returns the CRC-32 of what came out, or what went wrong.
Result<uint32_t> inflateEntry(ByteView packed, MutableByteView out, const std::string& shown) {
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return Error("cannot start inflating " + shown);
  uLong crc = crc32(0, nullptr, 0);
  size_t produced = 0;
  uint64_t inLeft = packed.size();
  const uint8_t* in = packed.data();
  Error err;
  for (;;) {
    if (zs.avail_in == 0 && inLeft > 0) {
      const uInt chunk = static_cast<uInt>(std::min<uint64_t>(inLeft, 1u << 30));
      zs.next_in = const_cast<Bytef*>(in);
      zs.avail_in = chunk;
      in += chunk;
      inLeft -= chunk;
    }
    // Past the declared size one spare byte is offered: any byte that lands
    // there means the entry is longer than it says.
    uint8_t spare = 0;
    const size_t room = std::min(kInflateStep, out.size() - produced);
    zs.next_out = room > 0 ? out.data() + produced : &spare;
    zs.avail_out = room > 0 ? static_cast<uInt>(room) : 1;
    const uInt offered = zs.avail_out;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = offered - zs.avail_out;
    if (room == 0 && got > 0) {
      err = Error(shown + " is longer than its entry says");
      break;
    }
    crc = crc32(crc, out.data() + produced, static_cast<uInt>(got));
    produced += got;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0) {
      err = Error(shown + " is cut short");
    } else {
      err = Error(shown + " does not inflate (" + (zs.msg != nullptr ? zs.msg : "zlib error " + std::to_string(rc)) + ")");
    }
    break;
  }
  inflateEnd(&zs);
  if (err) return err;
  if (produced != out.size()) return Error(shown + " is shorter than its entry says");
  return static_cast<uint32_t>(crc);
}

// Copies a stored entry into `out` step by step, taking each step's CRC-32
// while its bytes are still in the cache, as inflating does.
uint32_t copyStored(ByteView packed, MutableByteView out) {
  uLong crc = crc32(0, nullptr, 0);
  for (size_t at = 0; at < packed.size(); at += kInflateStep) {
    const size_t n = std::min(kInflateStep, packed.size() - at);
    std::memcpy(out.data() + at, packed.data() + at, n);
    crc = crc32(crc, out.data() + at, static_cast<uInt>(n));
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace

archiveKind archiveKindOf(ByteView file) {
  const bool zipStart = file.size() >= 4 && (le32(file) == kLocalHeaderSig ||
                                             le32(file) == kEndRecordSig ||
                                             le32(file) == kSpannedMarkerSig);
  if (zipStart || findEndRecord(file)) {
    return archiveKind::zip;
  }
  if (startsWith(file, {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C})) return archiveKind::sevenZip;
  if (startsWith(file, {'R', 'a', 'r', '!', 0x1A, 0x07})) return archiveKind::rar;
  if (startsWith(file, {0x1F, 0x8B})) return archiveKind::gzip;
  if (startsWith(file, {0xFD, '7', 'z', 'X', 'Z', 0})) return archiveKind::xz;
  // "BZh" and the block size, a digit from 1 to 9.
  if (startsWith(file, {'B', 'Z', 'h'}) && file.size() > 3 && file[3] >= '1' && file[3] <= '9') {
    return archiveKind::bzip2;
  }
  return archiveKind::none;
}

std::string archiveKindText(archiveKind kind) {
  switch (kind) {
    case archiveKind::none: break;
    case archiveKind::zip: return "a ZIP archive";
    case archiveKind::sevenZip: return "a 7z archive";
    case archiveKind::rar: return "a RAR archive";
    case archiveKind::gzip: return "a gzip file";
    case archiveKind::xz: return "an xz file";
    case archiveKind::bzip2: return "a bzip2 file";
  }
  return "not an archive";
}

Result<zippedFile> takeRomFromZip(ByteView zip, const std::string& zipName, int64_t limit) {
  const auto damaged = [&](const Error& why) { return Error(zipName + " is damaged: " + why.message()); };
  const std::string takeOut = ": take the .nds file out of the archive first";

  const std::optional<uint64_t> end = findEndRecord(zip);
  if (!end) return damaged(Error("it has no central directory at its end (is the file complete?)"));
  Result<directory> dir = readDirectory(zip, *end);
  if (!dir) return damaged(dir.error());
  Result<std::vector<centralEntry>> roms = romEntries(zip, *dir);
  if (!roms) return damaged(roms.error());
  if (roms->empty()) return Error(zipName + " holds no .nds file");
  if (roms->size() > 1) {
    // A whole library of ROMs would not make a readable line.
    constexpr size_t kListed = 8;
    std::string names;
    for (size_t i = 0; i < roms->size() && i < kListed; ++i) {
      names += (i == 0 ? "" : ", ") + shownName((*roms)[i].name);
    }
    if (roms->size() > kListed) names += " and " + std::to_string(roms->size() - kListed) + " more";
    return Error(zipName + " holds several .nds files: " + names);
  }
  centralEntry& e = roms->front();
  const std::string shown = shownName(e.name);

  if ((e.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0 || e.method == kMethodAes) {
    return Error(shown + " in " + zipName + " is encrypted" + takeOut);
  }
  if (e.method != kMethodStored && e.method != kMethodDeflate) {
    return Error(shown + " in " + zipName + " is compressed with " + methodName(e.method) + takeOut);
  }
  if (Error err = applyZip64(e, shown)) return damaged(err);
  if (e.size > static_cast<uint64_t>(limit)) {
    return Error(shown + " in " + zipName + " is too big to be a DS ROM");
  }

  // The local header repeats the entry; its own sizes may be zeros (when a
  // data descriptor follows the data), so the directory's are used.
  if (!inRange(zip.size(), e.localAt, kLocalHeaderSize) || le32(zip, e.localAt) != kLocalHeaderSig) {
    return damaged(Error("the local header of " + shown + " is missing"));
  }
  if (le16(zip, e.localAt + 8) != e.method) {
    return damaged(Error("the local header of " + shown + " does not match its central directory entry"));
  }
  const uint64_t dataAt =
      e.localAt + kLocalHeaderSize + le16(zip, e.localAt + 26) + le16(zip, e.localAt + 28);
  if (!inRange(zip.size(), dataAt, e.packedSize)) return damaged(Error(shown + " is cut short"));
  const ByteView packed = zip.subspan(dataAt, e.packedSize);

  zippedFile rom{shown, FileBytes()};
  if (!rom.data.resize(e.size)) {
    return Error(shown + " in " + zipName + " is too big for the memory free on this computer");
  }
  uint32_t crc = 0;
  if (e.method == kMethodStored) {
    if (e.packedSize != e.size) return damaged(Error("the sizes of " + shown + " disagree"));
    crc = copyStored(packed, rom.data);
  } else {
    Result<uint32_t> got = inflateEntry(packed, rom.data, shown);
    if (!got) return damaged(got.error());
    crc = *got;
  }
  if (crc != e.crc) return damaged(Error(shown + " fails its CRC-32 check"));
  return rom;
}

}  // namespace corvane
