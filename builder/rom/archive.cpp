#include "rom/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "rom/archive_text.h"

namespace corvane {
namespace {

// The archive is read in blocks of this size, and the ROM decompressed in
// steps of this size: small next to the ROM, large enough that the calls
// cost nothing.
constexpr size_t kStep = 1 << 20;

// A whole library of ROMs would not make a readable line.
constexpr size_t kListed = 8;

// What may be decompressed only to go past the entries that are not taken
// out, as a multiple of the ROM's limit: room for any archive a ROM is kept
// in, while a small archive that expands to terabytes of padding before or
// after its ROM ends in seconds instead of hours.
constexpr int64_t kPastPerLimit = 8;

constexpr char kTakeOut[] = ": take the .nds file out of the archive first";
constexpr char kSplitPart[] = " is one part of a split archive: join the parts or take the .nds file out of them first";

// Every buffer a ROM from an archive is kept in is made here: room for
// `capacity` bytes, of which none is touched (so none takes memory) before
// the decompressor writes it. Nothing when the system has no memory for it.
std::optional<FileBytes> romBuffer(size_t capacity) {
  FileBytes rom;
  if (!rom.resize(capacity)) return std::nullopt;
  (void)rom.resize(0);  // shrinking keeps the room
  return rom;
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return lower;
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number of bytes as the messages give it: in GiB where it is a whole
// number of them, else in MiB, else in bytes.
std::string sizeText(int64_t bytes) {
  if (bytes % (int64_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes % (int64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// An entry of a folder is no ROM. The ._ files that macOS adds under
// __MACOSX/ hold a file's extended attributes, not the file, and keep its
// name: they would make every archive made on a Mac hold two ROMs.
bool isRomEntry(std::string_view name, bool regular) {
  if (!regular || name.size() < 4 || name.back() == '/') return false;
  if (name.starts_with("__MACOSX/")) return false;
  return lowerCase(name.substr(name.size() - 4)) == ".nds";
}

// The parts of a split archive are named NAME.7z.001, NAME.zip.001 and so
// on by 7-Zip (which splits archives of any kind), NAME.partN.rar by WinRAR, and NAME.z01 by zip itself.
bool isSplitPartName(const std::string& archiveName) {
  const std::string name = lowerCase(archiveName);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  const std::string_view stem = std::string_view(name).substr(0, dot);
  if (ext.size() == 3 && allDigits(ext)) {
    for (std::string_view kind : {".7z", ".zip", ".rar", ".tar", ".gz", ".tgz", ".xz", ".bz2"}) {
      if (stem.ends_with(kind)) return true;
    }
  }
  if (ext.size() == 3 && ext[0] == 'z' && allDigits(ext.substr(1))) return true;
  if (ext == "rar") {
    const size_t part = stem.rfind(".part");
    if (part != std::string_view::npos && allDigits(stem.substr(part + 5))) return true;
  }
  return false;
}

// A variable-length number of RAR 5: seven bits a byte, low bits first, the
// top bit set on every byte but the last.
std::optional<uint64_t> rar5Number(ByteView head, size_t& at) {
  uint64_t value = 0;
  for (int shift = 0; shift < 64 && at < head.size(); shift += 7) {
    const uint8_t b = head[at++];
    value |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return value;
  }
  return std::nullopt;
}

// What the main header at the start of a RAR archive says of the archive
// as a whole: whether it is one volume of several, and whether its headers
// are encrypted (then nothing, not even the names, can be read).
struct rarFlags {
  bool volume = false;
  bool encryptedHeaders = false;
};

rarFlags rarMainFlags(ByteView head) {
  static constexpr uint8_t kRar4[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
  static constexpr uint8_t kRar5[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
  rarFlags flags;
  if (head.size() >= sizeof kRar4 + 5 && std::equal(std::begin(kRar4), std::end(kRar4), head.begin())) {
    // RAR 4: the marker block, then the main header: CRC-16, type 0x73,
    // flags (0x0001 a volume, 0x0080 encrypted headers).
    if (head[sizeof kRar4 + 2] == 0x73) {
      const uint16_t f = le16(head, sizeof kRar4 + 3);
      flags.volume = (f & 0x0001) != 0;
      flags.encryptedHeaders = (f & 0x0080) != 0;
    }
  } else if (head.size() > sizeof kRar5 + 4 && std::equal(std::begin(kRar5), std::end(kRar5), head.begin())) {
    // RAR 5: the marker, then a header of its own kind: CRC-32, size, type
    // (1 the main header, 4 the encryption header that comes first when
    // the headers are encrypted), header flags (0x0001 an extra area,
    // 0x0002 a data area, each with its size), then the archive's flags
    // (0x0001 a volume).
    size_t at = sizeof kRar5 + 4;
    const std::optional<uint64_t> size = rar5Number(head, at);
    const std::optional<uint64_t> type = rar5Number(head, at);
    const std::optional<uint64_t> headerFlags = rar5Number(head, at);
    if (!size || !type || !headerFlags) return flags;
    if (*type == 4) {
      flags.encryptedHeaders = true;
      return flags;
    }
    if (*type != 1) return flags;
    if ((*headerFlags & 0x0001) && !rar5Number(head, at)) return flags;
    if ((*headerFlags & 0x0002) && !rar5Number(head, at)) return flags;
    const std::optional<uint64_t> archiveFlags = rar5Number(head, at);
    flags.volume = archiveFlags && (*archiveFlags & 0x0001) != 0;
  }
  return flags;
}

constexpr int kMethodAes = 99;

// The names zip gives its compression methods, for those libarchive cannot
// read here.
std::string methodName(int method) {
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

// The file, handed to libarchive through its callbacks: read in blocks of
// kStep bytes, or of the whole file where it is smaller, sought on its own
// handle. A failure of the file itself is kept to be reported in the
// system's words, not as a damaged archive. The block is never filled with
// zeros first: nothing reads it before the file's bytes are read into it.
struct source {
  explicit source(Reader& r)
      : file(r),
        blockSize(static_cast<size_t>(std::clamp<int64_t>(r.size(), 1, static_cast<int64_t>(kStep)))),
        block(std::make_unique_for_overwrite<uint8_t[]>(blockSize)) {}
  Reader& file;
  size_t blockSize;
  std::unique_ptr<uint8_t[]> block;
  int64_t position = 0;
  Error fault;
};

la_ssize_t readBlock(archive* a, void* data, const void** block) {
  source& s = *static_cast<source*>(data);
  Result<size_t> n = s.file.read(MutableByteView(s.block.get(), s.blockSize));
  if (!n) {
    s.fault = n.error();
    archive_set_error(a, EIO, "%s", s.fault.message().c_str());
    return ARCHIVE_FATAL;
  }
  s.position += static_cast<int64_t>(*n);
  *block = s.block.get();
  return static_cast<la_ssize_t>(*n);
}

la_int64_t seekTo(archive* a, void* data, la_int64_t offset, int whence) {
  source& s = *static_cast<source*>(data);
  const int64_t base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? s.file.size() : 0;
  // No archive of a size that overflows this is ever read; an offset that
  // would is a damaged one.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
    archive_set_error(a, EINVAL, "an offset in it lies outside the file");
    return ARCHIVE_FATAL;
  }
  if (Error err = s.file.seek(base + offset)) {
    s.fault = err;
    archive_set_error(a, EIO, "%s", err.message().c_str());
    return ARCHIVE_FATAL;
  }
  s.position = base + offset;
  return s.position;
}

// libarchive's gzip reader does not check the stream's trailer: the CRC-32
// and the length (modulo 2^32) of what came out, in the file's last eight
// bytes. A lone ROM is checked against them here, as zlib would.
Error checkGzipTrailer(source& s, ByteView rom, const std::string& shown) {
  uint8_t trailer[8];
  if (s.file.size() < 8) return Error(shown + " is cut short");
  if (Error err = s.file.seek(s.file.size() - 8)) return err;
  size_t got = 0;
  while (got < sizeof trailer) {
    Result<size_t> n = s.file.read(MutableByteView(trailer).subspan(got));
    if (!n) return n.error();
    if (*n == 0) return Error(shown + " is cut short");
    got += *n;
  }
  uLong crc = crc32(0, nullptr, 0);
  for (size_t at = 0; at < rom.size(); at += kStep) {
    crc = crc32(crc, rom.data() + at, static_cast<uInt>(std::min(kStep, rom.size() - at)));
  }
  if (le32(ByteView(trailer), 0) != static_cast<uint32_t>(crc) ||
      le32(ByteView(trailer), 4) != static_cast<uint32_t>(rom.size())) {
    return Error(shown + " fails its CRC-32 check");
  }
  return Error();
}

struct archiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using archivePtr = std::unique_ptr<archive, archiveCloser>;

// What was read of an archive, and what it is called.
class archiveReader {
 public:
  archiveReader(archive* a, source& src, const std::string& name) : a_(a), src_(src), name_(name) {}

  // The error after libarchive gave up on the archive: the file's own
  // failure where there was one; the entry's encryption, or the archive's,
  // where libarchive met it; a method it cannot read; else the archive is
  // damaged, in libarchive's words.
  Error failure(const std::string* shown) const {
    if (src_.fault) return src_.fault;
    // A 7z archive whose headers are encrypted fails before any entry is
    // read. (libarchive answers the question only once a format is chosen.)
    if (shown == nullptr && archive_format(a_) == ARCHIVE_FORMAT_7ZIP &&
        archive_read_has_encrypted_entries(a_) > 0) {
      return encrypted(nullptr);
    }
    const char* what = archive_error_string(a_);
    const std::string why = what != nullptr ? what : "it ends before its data does (is the file complete?)";
    constexpr std::string_view kUnsupported = "Unsupported ZIP compression method (";
    if (shown != nullptr && why.starts_with(kUnsupported)) {
      int method = 0;
      for (size_t i = kUnsupported.size(); i < why.size() && why[i] >= '0' && why[i] <= '9' && method < 100000; ++i) {
        method = method * 10 + (why[i] - '0');
      }
      // WinZip's AES keeps the real method in an extra field.
      if (method == kMethodAes) return encrypted(shown);
      return Error(*shown + " in " + name_ + " is compressed with " + methodName(method) + kTakeOut);
    }
    return damaged(why);
  }

  // Whether the last extraction failed in a way that ends the archive.
  bool fatal() const { return fatal_; }

  Error damaged(const std::string& why) const { return Error(name_ + " is damaged: " + shownName(why)); }

  Error encrypted(const std::string* shown) const {
    if (shown == nullptr) return Error(name_ + " is encrypted" + kTakeOut);
    return Error(*shown + " in " + name_ + " is encrypted" + kTakeOut);
  }

  // Decompresses the current entry, which declares `declared` bytes or
  // nothing, into a buffer of its own, in steps; never past `limit`.
  Result<FileBytes> extract(archive_entry* e, const std::string& shown, int64_t limit) {
    const bool sized = archive_entry_size_is_set(e) != 0;
    const int64_t declared = sized ? archive_entry_size(e) : 0;
    if (declared < 0) return damaged("the size of " + shown + " is negative");
    // One byte past what may come out: a byte that lands there means the
    // entry is longer than it says, or than a ROM can be.
    const size_t capacity = static_cast<size_t>(sized ? declared : limit) + 1;
    std::optional<FileBytes> room = romBuffer(capacity);
    if (!room) return Error(shown + " in " + name_ + " is too big for the memory free on this computer");
    FileBytes rom = std::move(*room);
    for (;;) {
      const size_t at = rom.size();
      if (at == capacity) {
        if (!sized) return Error(shown + " in " + name_ + " is too big to be a DS ROM");
        return damaged(shown + " is longer than its entry says");
      }
      const size_t step = std::min(kStep, capacity - at);
      (void)rom.resize(at + step);  // within the room made above
      const la_ssize_t n = archive_read_data(a_, rom.data() + at, step);
      if (n < 0) {
        fatal_ = n == ARCHIVE_FATAL;
        return failure(&shown);
      }
      (void)rom.resize(at + static_cast<size_t>(n));
      if (n == 0) break;
    }
    if (sized && static_cast<int64_t>(rom.size()) != declared) {
      return damaged(shown + " is shorter than its entry says");
    }
    return rom;
  }

  // Whether going past the current entry, which is not taken out, keeps
  // what is decompressed for that within `most` bytes in all, counted in
  // `past`. The zip readers go past an entry whose size they know without
  // decompressing it. The others decompress it (a solid block, a compressed
  // tar stream), so its declared size counts before any of it is. An entry
  // of no known size is read through here, to count what comes out of it.
  bool goPast(archive_entry* e, int64_t& past, int64_t most) {
    if (archive_entry_size_is_set(e)) {
      if ((archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) return true;
      const int64_t declared = std::max<int64_t>(archive_entry_size(e), 0);
      if (declared > most - past) return false;
      past += declared;
      return true;
    }
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      // A failure here is met again, and reported, when the next entry is
      // asked for.
      const int r = archive_read_data_block(a_, &block, &size, &offset);
      if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) return true;
      if (static_cast<int64_t>(size) > most - past) return false;
      past += static_cast<int64_t>(size);
    }
  }

 private:
  archive* a_;
  source& src_;
  const std::string& name_;
  bool fatal_ = false;
};

}  // namespace

Result<std::optional<archivedRom>> takeRomFromArchive(Reader& file, const std::string& archiveName,
                                                      int64_t limit,
                                                      const std::function<void()>& isArchive) {
  // Every format needs a byte to be recognised by, and even a lone stream
  // with nothing in it has a header.
  if (file.size() == 0) return std::optional<archivedRom>();
  const archiveTextScope text;
  source src(file);
  // What the start of the file says of the archive as a whole.
  uint8_t headBytes[64];
  Result<size_t> headSize = file.read(headBytes);
  if (!headSize) return headSize.error();
  if (Error err = file.seek(0)) return err;
  const rarFlags rar = rarMainFlags(ByteView(headBytes, *headSize));

  archivePtr owner(archive_read_new());
  archive* a = owner.get();
  if (a == nullptr) return Error("cannot start reading " + archiveName);
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_tar(a);
  // What no other format claims: a lone compressed stream, or no archive.
  archive_read_support_format_raw(a);
  archive_read_set_callback_data(a, &src);
  archive_read_set_read_callback(a, readBlock);
  archive_read_set_seek_callback(a, seekTo);

  archiveReader reader(a, src, archiveName);
  if (archive_read_open1(a) != ARCHIVE_OK) return reader.failure(nullptr);

  std::vector<std::string> names;
  size_t roms = 0;
  Error refused;
  std::optional<archivedRom> rom;
  const auto several = [&] {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : ", ") + names[i];
    if (roms > kListed) list += " and " + std::to_string(roms - kListed) + " more";
    return Error(archiveName + " holds several .nds files: " + list);
  };
  // What was decompressed only to go past entries, and how much may be.
  int64_t past = 0;
  const int64_t mostPast = limit > INT64_MAX / kPastPerLimit ? INT64_MAX : limit * kPastPerLimit;
  // The rest of an archive that would take more than that is not read:
  // what was found so far decides, where it can.
  const auto cutShort = [&]() -> Result<std::optional<archivedRom>> {
    if (roms > 1) return several();
    if (refused) return refused;
    return Error(archiveName + " holds more than " + sizeText(mostPast) + " of other files" + kTakeOut);
  };
  for (bool first = true;; first = false) {
    archive_entry* e = nullptr;
    // The readers ask for entry names too, and end the process on a failed
    // one while errno holds ENOMEM (see entryName): no ENOMEM of an earlier
    // failure that was dealt with may stand there when they do.
    errno = 0;
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) {
      // A file of zeros reads as a tar archive's end and nothing more: with
      // nothing around it, it is no archive but a damaged ROM.
      if (first && archive_filter_code(a, 0) == ARCHIVE_FILTER_NONE &&
          (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR) {
        return std::optional<archivedRom>();
      }
      break;
    }
    if (r < ARCHIVE_WARN) {
      if (first && rar.encryptedHeaders) return reader.encrypted(nullptr);
      return reader.failure(nullptr);
    }
    std::string name = entryName(e);
    if (first) {
      if (archive_format(a) == ARCHIVE_FORMAT_RAW) {
        // A file that nothing decompresses is no archive.
        if (archive_filter_code(a, 0) == ARCHIVE_FILTER_NONE) return std::optional<archivedRom>();
        if (isArchive) isArchive();
        // A lone stream holds one file, called as the archive is without
        // the compression's extension.
        const size_t dot = archiveName.rfind('.');
        name = dot == std::string::npos || dot == 0 ? archiveName : archiveName.substr(0, dot);
        if (isSplitPartName(archiveName)) {
          return Error(archiveName + kSplitPart);
        }
        Result<FileBytes> data = reader.extract(e, shownName(name), limit);
        if (!data) return data.error();
        if (archive_filter_code(a, 0) == ARCHIVE_FILTER_GZIP) {
          if (Error err = checkGzipTrailer(src, *data, shownName(name))) return reader.damaged(err.message());
        }
        return std::optional<archivedRom>(archivedRom{shownName(name), std::move(*data)});
      }
      if (isArchive) isArchive();
      if (rar.volume || isSplitPartName(archiveName)) {
        return Error(archiveName + kSplitPart);
      }
    }
    if (!isRomEntry(name, archive_entry_filetype(e) == AE_IFREG)) {
      if (!reader.goPast(e, past, mostPast)) return cutShort();
      continue;
    }
    const std::string shown = shownName(name);
    if (names.size() < kListed) names.push_back(shown);
    bool taken = false;
    if (++roms > 1) {
      // Several ROMs: nothing more is taken out.
    } else if (archive_entry_is_encrypted(e)) {
      refused = reader.encrypted(&shown);
    } else if (archive_entry_size_is_set(e) && archive_entry_size(e) > limit) {
      refused = Error(shown + " in " + archiveName + " is too big to be a DS ROM");
    } else if (Result<FileBytes> data = reader.extract(e, shown, limit)) {
      rom = archivedRom{shown, std::move(*data)};
      taken = true;
    } else {
      // Past a method it cannot read libarchive goes on to the next entry,
      // which may be another ROM; past damage it cannot.
      if (reader.fatal()) return data.error();
      refused = data.error();
    }
    if (!taken && !reader.goPast(e, past, mostPast)) return cutShort();
  }

  if (roms == 0) return Error(archiveName + " holds no .nds file");
  if (roms > 1) return several();
  if (refused) return refused;
  return rom;
}

}  // namespace corvane
