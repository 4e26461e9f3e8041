#include "rom/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "rom/archive_text.h"
#include "rom/rar.h"

namespace corvane {
namespace {

// The archive is read in blocks of this size, and the ROM decompressed in
// steps of this size: small next to the ROM, large enough that the calls
// cost nothing.
constexpr size_t kStep = 1 << 20;

// A whole library of ROMs would not make a readable line: a refusal lists
// at most this many names, each cut to kNameCharacters characters, in at
// most kListBytes bytes, then counts the rest. With the archive's own name
// (at most 255 characters, quoted at most 4 bytes each) and libarchive's
// words (cut to kWordBytes), an error line stays under 4 KiB.
constexpr size_t kListed = 8;
constexpr size_t kNameCharacters = 100;
constexpr size_t kListBytes = 1024;
constexpr size_t kWordBytes = 400;

// What may be decompressed only to go past the entries that are not taken
// out, as a multiple of the ROM's limit: room for any archive a ROM is kept
// in, while a small archive that expands to terabytes of padding before or
// after its ROM ends in seconds instead of hours.
constexpr int64_t kPastPerLimit = 8;

constexpr char kTakeOut[] = ": take the .nds file out of the archive first";
constexpr char kNoMemory[] = "there is not enough memory to take the ROM out of ";
constexpr char kTakeOutOfIt[] = ": take the .nds file out of it first";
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
  return lowerAscii(name.substr(name.size() - 4)) == ".nds";
}

// The parts of a split archive are named NAME.7z.001, NAME.zip.001 and so
// on by 7-Zip (which splits archives of any kind), NAME.partN.rar by WinRAR, and NAME.z01 by zip itself.
bool isSplitPartName(const std::string& archiveName) {
  const std::string name = lowerAscii(archiveName);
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

// The compression method of a zip entry that libarchive cannot decompress.
// libarchive tells it only in this message: no call gives an entry's
// method, and the central directory record it comes from cannot be found
// again from outside (libarchive hides where an entry's headers lie, and
// its names are converted). The message is pinned by a test
// (Archive.LibarchiveNamesTheZipMethodsItCannotRead), so that a libarchive
// that words it otherwise fails there instead of calling such a zip damaged.
std::optional<int> unreadableZipMethod(std::string_view why) {
  constexpr std::string_view kUnsupported = "Unsupported ZIP compression method (";
  if (!why.starts_with(kUnsupported)) return std::nullopt;
  int method = 0;
  for (size_t i = kUnsupported.size(); i < why.size() && why[i] >= '0' && why[i] <= '9' && method < 100000; ++i) {
    method = method * 10 + (why[i] - '0');
  }
  return method;
}

// A name from inside an archive as messages show it, cut to its first
// kNameCharacters characters (an invalid byte counts as one) where it is
// longer: a name may be 64 KiB long.
std::string cutName(std::string_view name) {
  size_t end = 0;
  for (size_t n = 0; end < name.size() && n < kNameCharacters; ++n) {
    size_t len;
    (void)decodeUtf8(name, end, len);
    end += len;
  }
  if (end == name.size()) return shownName(name);
  return shownName(name.substr(0, end)) + "...";
}

// libarchive's words as a message shows them: the line end some of them
// carry dropped, cut to kWordBytes bytes (on a character's start) where an
// archive made them longer, and quoted only where they hold what a console
// would act on.
std::string libarchiveWords(std::string_view why) {
  const size_t kept = why.find_last_not_of(" \t\r\n");
  why = why.substr(0, kept == std::string_view::npos ? 0 : kept + 1);
  const size_t first = why.find_first_not_of(" \t\r\n");
  why.remove_prefix(first == std::string_view::npos ? why.size() : first);
  if (why.size() <= kWordBytes) return shownName(why);
  size_t end = kWordBytes;
  while (end > 0 && (static_cast<uint8_t>(why[end]) & 0xC0) == 0x80) --end;
  return shownName(why.substr(0, end)) + "...";
}

uint32_t crc32Of(ByteView data) {
  uLong crc = crc32(0, nullptr, 0);
  for (size_t at = 0; at < data.size(); at += kStep) {
    crc = crc32(crc, data.data() + at, static_cast<uInt>(std::min(kStep, data.size() - at)));
  }
  return static_cast<uint32_t>(crc);
}

// The file, handed to libarchive through its callbacks: read in blocks of
// kStep bytes, or of the whole file where it is smaller, sought on its own
// handle. A failure of the file itself is kept to be reported in the
// system's words, not as a damaged archive. The block is never filled with
// zeros first: nothing reads it before the file's bytes are read into it;
// it is missing only when the system has no memory for it.
struct source {
  explicit source(Reader& r)
      : file(r),
        blockSize(static_cast<size_t>(std::clamp<int64_t>(r.size(), 1, static_cast<int64_t>(kStep)))),
        block(new (std::nothrow) uint8_t[blockSize]) {}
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
  if (le32(ByteView(trailer), 0) != crc32Of(rom) || le32(ByteView(trailer), 4) != static_cast<uint32_t>(rom.size())) {
    return Error(shown + " fails its CRC-32 check");
  }
  return Error();
}

struct archiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using archivePtr = std::unique_ptr<archive, archiveCloser>;

// A libarchive reader of every format and compression a ROM comes in, over
// `src`. Each call can fail only for a lack of memory.
archivePtr newArchive(source& src) {
  archivePtr a(archive_read_new());
  if (!a || !src.block) return nullptr;
  using supportFunction = int (*)(archive*);
  // What no other format claims, raw, comes last: a lone compressed
  // stream, or no archive.
  for (supportFunction support :
       {archive_read_support_filter_gzip, archive_read_support_filter_xz, archive_read_support_filter_bzip2,
        archive_read_support_format_zip, archive_read_support_format_7zip, archive_read_support_format_rar,
        archive_read_support_format_rar5, archive_read_support_format_tar, archive_read_support_format_raw}) {
    if (support(a.get()) < ARCHIVE_WARN) return nullptr;
  }
  if (archive_read_set_callback_data(a.get(), &src) != ARCHIVE_OK ||
      archive_read_set_read_callback(a.get(), readBlock) != ARCHIVE_OK ||
      archive_read_set_seek_callback(a.get(), seekTo) != ARCHIVE_OK) {
    return nullptr;
  }
  return a;
}

// What was read of an archive, and what it is called.
class archiveReader {
 public:
  archiveReader(archive* a, source& src, const std::string& shownArchive) : a_(a), src_(src), name_(shownArchive) {}

  // The error after libarchive gave up on the archive: the file's own
  // failure where there was one; a lack of memory; the entry's
  // encryption, or the archive's, where libarchive met it; a method it
  // cannot read; else the archive is damaged, in libarchive's words.
  Error failure(const std::string* shown) const {
    if (src_.fault) return src_.fault;
    if (archive_errno(a_) == ENOMEM) return noMemory();
    // A 7z archive whose headers are encrypted fails before any entry is
    // read. (libarchive answers the question only once a format is chosen.)
    if (shown == nullptr && archive_format(a_) == ARCHIVE_FORMAT_7ZIP &&
        archive_read_has_encrypted_entries(a_) > 0) {
      return encrypted(nullptr);
    }
    const char* what = archive_error_string(a_);
    const std::string why = what != nullptr ? what : "it ends before its data does (is the file complete?)";
    if (shown != nullptr) {
      if (std::optional<int> method = unreadableZipMethod(why)) {
        // WinZip's AES keeps the real method in an extra field.
        if (*method == kMethodAes) return encrypted(shown);
        return Error(*shown + " in " + name_ + " is compressed with " + methodName(*method) + kTakeOut);
      }
    }
    return damaged(why);
  }

  Error damaged(std::string_view why) const { return Error(name_ + " is damaged: " + libarchiveWords(why)); }

  Error noMemory() const { return Error(kNoMemory + name_ + kTakeOutOfIt); }

  Error encrypted(const std::string* shown) const {
    if (shown == nullptr) return Error(name_ + " is encrypted" + kTakeOut);
    return Error(*shown + " in " + name_ + " is encrypted" + kTakeOut);
  }

  // Whether the last extraction failed in a way that ends the archive;
  // past an entry it cannot decompress (ARCHIVE_FAILED) libarchive goes on.
  bool fatal() const { return fatal_; }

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
    if (!room) return noMemory();
    FileBytes rom = std::move(*room);
    for (;;) {
      const size_t at = rom.size();
      if (at == capacity) {
        if (!sized) return Error(shown + " in " + name_ + " is too big to be a DS ROM");
        return damaged(shown + " is longer than its entry says");
      }
      const size_t step = std::min(kStep, capacity - at);
      (void)rom.resize(at + step);  // within the room made above
      // A count, or a status: ARCHIVE_WARN (a 7z entry that fails its
      // CRC-32, a zip entry that fails its CRC), ARCHIVE_RETRY,
      // ARCHIVE_FAILED (this entry cannot be decompressed) or ARCHIVE_FATAL.
      const la_ssize_t n = archive_read_data(a_, rom.data() + at, step);
      if (n < 0) {
        fatal_ = n != ARCHIVE_FAILED;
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
  // So is every 7z entry: libarchive 3.6.2's own way past one loses its
  // place in a solid block when what it goes past before reading anything
  // is a multiple of 64 KiB (a save file of 512 KiB before the ROM), and
  // then calls a sound archive truncated; reading decompresses the same.
  bool goPast(archive_entry* e, int64_t& past, int64_t most) {
    const bool sized = archive_entry_size_is_set(e) != 0;
    const int format = archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK;
    if (sized) {
      if (format == ARCHIVE_FORMAT_ZIP) return true;
      const int64_t declared = std::max<int64_t>(archive_entry_size(e), 0);
      if (declared > most - past) return false;
      past += declared;
      if (format != ARCHIVE_FORMAT_7ZIP) return true;
    }
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      // A block, or the entry's end; ARCHIVE_WARN comes with the last block
      // of an entry that fails its check; a failure here is met again, and
      // reported, when the next entry is asked for.
      const int r = archive_read_data_block(a_, &block, &size, &offset);
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return true;
      if (!sized) {
        if (static_cast<int64_t>(size) > most - past) return false;
        past += static_cast<int64_t>(size);
      }
      if (r == ARCHIVE_WARN) return true;
    }
  }

 private:
  archive* a_;
  source& src_;
  const std::string& name_;
  bool fatal_ = false;
};

// The walk over an archive's entries, and what it found so far: the ROMs
// (the names of the first few), the one taken out, the refusal of one that
// could not be, and what was decompressed only to go past the others.
class entryWalk {
 public:
  entryWalk(archiveReader& reader, const std::string& shownArchive, int64_t limit)
      : reader_(reader),
        name_(shownArchive),
        limit_(limit),
        mostPast_(limit > INT64_MAX / kPastPerLimit ? INT64_MAX : limit * kPastPerLimit) {}

  // Looks at the entry numbered `ordinal`, called `name`: takes the ROM out,
  // notes why it cannot be, or goes past it. An error ends the walk: the
  // archive cannot be read on, or going past would decompress too much.
  Error visit(archive_entry* e, const std::string& name, uint64_t ordinal) {
    if (!isRomEntry(name, archive_entry_filetype(e) == AE_IFREG)) return goPast(e);
    const std::string shown = cutName(name);
    if (listed_.size() < kListed && listBytes_ + shown.size() <= kListBytes) {
      listed_.push_back(shown);
      listBytes_ += shown.size();
    }
    if (++roms_ > 1) return goPast(e);  // several ROMs: nothing more is taken out
    if (archive_entry_is_encrypted(e)) {
      refused_ = reader_.encrypted(&shown);
    } else if (archive_entry_size_is_set(e) && archive_entry_size(e) > limit_) {
      refused_ = Error(shown + " in " + name_ + " is too big to be a DS ROM");
    } else if (Result<FileBytes> data = reader_.extract(e, shown, limit_)) {
      rom_ = archivedRom{shown, std::move(*data)};
      romOrdinal_ = ordinal;
      return Error();
    } else {
      // Past a method it cannot read libarchive goes on to the next entry,
      // which may be another ROM; past damage it cannot.
      if (reader_.fatal()) return data.error();
      refused_ = data.error();
    }
    return goPast(e);
  }

  // What the walk found once the archive ended.
  Result<std::optional<archivedRom>> outcome() {
    if (roms_ == 0) return Error(name_ + " holds no .nds file");
    if (roms_ > 1) return several();
    if (refused_) return refused_;
    return std::move(rom_);
  }

  // Which entry the ROM was, once one was taken out.
  uint64_t romOrdinal() const { return romOrdinal_; }

 private:
  Error goPast(archive_entry* e) {
    if (reader_.goPast(e, past_, mostPast_)) return Error();
    // The rest of an archive that would take more than that is not read:
    // what was found so far decides, where it can.
    if (roms_ > 1) return several();
    if (refused_) return refused_;
    return Error(name_ + " holds more than " + sizeText(mostPast_) + " of other files" + kTakeOut);
  }

  Error several() const {
    std::string list;
    for (size_t i = 0; i < listed_.size(); ++i) list += (i == 0 ? "" : ", ") + listed_[i];
    if (roms_ > listed_.size()) list += " and " + std::to_string(roms_ - listed_.size()) + " more";
    return Error(name_ + " holds several .nds files: " + list);
  }

  archiveReader& reader_;
  const std::string& name_;
  const int64_t limit_;
  const int64_t mostPast_;
  std::vector<std::string> listed_;
  size_t listBytes_ = 0;
  size_t roms_ = 0;
  Error refused_;
  std::optional<archivedRom> rom_;
  uint64_t romOrdinal_ = 0;
  int64_t past_ = 0;
};

// A lone compressed stream holds one file, called as the archive is
// without the compression's extension. gzip's trailer is checked here, as
// libarchive does not.
Result<std::optional<archivedRom>> takeLoneStream(archive* a, archiveReader& reader, source& src,
                                                  archive_entry* e, const std::string& archiveName,
                                                  int64_t limit) {
  const size_t dot = archiveName.rfind('.');
  const std::string shown = cutName(dot == std::string::npos || dot == 0 ? archiveName : archiveName.substr(0, dot));
  Result<FileBytes> data = reader.extract(e, shown, limit);
  if (!data) return data.error();
  if (archive_filter_code(a, 0) == ARCHIVE_FILTER_GZIP) {
    if (Error err = checkGzipTrailer(src, *data, shown)) return reader.damaged(err.message());
  }
  return std::optional<archivedRom>(archivedRom{shown, std::move(*data)});
}

// libarchive's gzip reader checks no member's trailer. For a tar in a gzip
// stream the CRC-32 there covers the whole tar, headers and padding that
// libarchive never gives out, so once libarchive is done the stream is
// inflated once more here by zlib, which checks every member's CRC-32 and
// length. What follows the last member (a tool's padding) is left alone,
// as libarchive leaves it.
Error checkGzipMembers(Reader& file, const archiveReader& reader) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return reader.noMemory();
  const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&zs, inflateEnd);
  const std::unique_ptr<uint8_t[]> in(new (std::nothrow) uint8_t[kStep]), out(new (std::nothrow) uint8_t[kStep]);
  if (!in || !out || file.seek(0)) return reader.noMemory();
  bool ended = false;  // a member ended: another may follow, or padding
  for (;;) {
    Result<size_t> n = file.read(MutableByteView(in.get(), kStep));
    if (!n) return n.error();
    if (*n == 0) {
      if (ended) return Error();
      return reader.damaged("it ends before its data does (is the file complete?)");
    }
    zs.next_in = in.get();
    zs.avail_in = static_cast<uInt>(*n);
    while (zs.avail_in > 0) {
      if (ended) {
        if (zs.avail_in < 2 || zs.next_in[0] != 0x1F || zs.next_in[1] != 0x8B) return Error();
        (void)inflateReset(&zs);
        ended = false;
      }
      zs.next_out = out.get();
      zs.avail_out = static_cast<uInt>(kStep);
      const int r = inflate(&zs, Z_NO_FLUSH);
      if (r == Z_MEM_ERROR) return reader.noMemory();
      if (r == Z_DATA_ERROR) return reader.damaged("its gzip stream fails its CRC-32 check");
      if (r != Z_OK && r != Z_STREAM_END) return reader.damaged("its gzip stream cannot be read");
      ended = r == Z_STREAM_END;
    }
  }
  return Error();
}

// libarchive leaves the CRC-32 of a stored RAR file unchecked (RAR 4 and 5
// alike): the ROM is checked against the one its file header stores, read
// once libarchive is done with the file.
Error checkRarCrc(archive* a, archiveReader& reader, Reader& file, const archivedRom& rom, uint64_t ordinal) {
  const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  if (format != ARCHIVE_FORMAT_RAR && format != ARCHIVE_FORMAT_RAR_V5) return Error();
  const std::optional<uint32_t> stored = rarFileCrc(file, ordinal);
  if (!stored || *stored == crc32Of(rom.data)) return Error();
  return reader.damaged(rom.name + " fails its CRC-32 check");
}

}  // namespace

Result<std::optional<archivedRom>> takeRomFromArchive(Reader& file, const std::string& archiveName,
                                                      int64_t limit,
                                                      const std::function<void()>& isArchive) {
  // Every format needs a byte to be recognised by, and even a lone stream
  // with nothing in it has a header.
  if (file.size() == 0) return std::optional<archivedRom>();
  const std::string shownArchive = shownName(archiveName, nameOrigin::disk);
  const archiveTextScope text;
  // What the start of the file says of the archive as a whole.
  uint8_t headBytes[64];
  Result<size_t> headSize = file.read(headBytes);
  if (!headSize) return headSize.error();
  if (Error err = file.seek(0)) return err;
  const rarFlags rar = rarMainFlags(ByteView(headBytes, *headSize));
  // A part of a split archive is told by its name before anything is read:
  // the first part of a 7z keeps no header at its start, the others no
  // header at all.
  if (rar.volume || isSplitPartName(archiveName)) {
    if (isArchive) isArchive();
    return Error(shownArchive + kSplitPart);
  }

  source src(file);
  archivePtr owner = newArchive(src);
  archive* a = owner.get();
  archiveReader reader(a, src, shownArchive);
  if (a == nullptr) return reader.noMemory();
  // ARCHIVE_OK, or ARCHIVE_WARN for an archive that can be read on.
  if (archive_read_open1(a) < ARCHIVE_WARN) return reader.failure(nullptr);

  entryWalk walk(reader, shownArchive, limit);
  for (uint64_t ordinal = 0;; ++ordinal) {
    archive_entry* e = nullptr;
    // The readers ask for entry names too, and end the process on a failed
    // one while errno holds ENOMEM (see entryName): no ENOMEM of an earlier
    // failure that was dealt with may stand there when they do.
    errno = 0;
    // ARCHIVE_OK, ARCHIVE_WARN (an entry that can be read on, say with a
    // name that cannot be converted), ARCHIVE_EOF, or a failure:
    // ARCHIVE_RETRY (a damaged header, a tar header that fails its
    // checksum: the entry is not there to be read), ARCHIVE_FATAL.
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) {
      // A file of zeros reads as a tar archive's end and nothing more: with
      // nothing around it, it is no archive but a damaged ROM.
      if (ordinal == 0 && archive_filter_code(a, 0) == ARCHIVE_FILTER_NONE &&
          (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR) {
        return std::optional<archivedRom>();
      }
      break;
    }
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      if (ordinal == 0 && rar.encryptedHeaders) return reader.encrypted(nullptr);
      return reader.failure(nullptr);
    }
    if (ordinal == 0) {
      // A file that nothing decompresses is no archive.
      const bool raw = archive_format(a) == ARCHIVE_FORMAT_RAW;
      if (raw && archive_filter_code(a, 0) == ARCHIVE_FILTER_NONE) return std::optional<archivedRom>();
      if (isArchive) isArchive();
      if (raw) return takeLoneStream(a, reader, src, e, archiveName, limit);
    }
    if (Error err = walk.visit(e, entryName(e), ordinal)) return err;
  }
  Result<std::optional<archivedRom>> found = walk.outcome();
  if (found && *found) {
    if (Error err = checkRarCrc(a, reader, file, **found, walk.romOrdinal())) return err;
    if (archive_filter_code(a, 0) == ARCHIVE_FILTER_GZIP) {
      if (Error err = checkGzipMembers(file, reader)) return err;
    }
  }
  return found;
}

}  // namespace corvane
