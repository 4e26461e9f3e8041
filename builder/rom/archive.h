// Archives that players keep their ROMs in: zip, 7z, RAR 4 and 5, tar (plain
// or compressed with gzip, xz or bzip2) and a lone ROM compressed with gzip,
// xz or bzip2. libarchive reads them all; the archive's one .nds file is
// decompressed straight into the buffer the ROM is kept in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/error.h"
#include "base/reader.h"

namespace corvane {

/// A ROM taken out of an archive.
struct archivedRom {
  /// The entry's name as the messages show it: its folders inside the
  /// archive, then its own name; quoted where it is not printable text.
  std::string name;
  FileBytes data;
};

/// Takes the one entry whose name ends in ".nds" (in any case, in any
/// folder but __MACOSX/) out of the archive that `file` holds, which
/// messages call `archiveName`. A lone compressed stream is that entry
/// itself. Returns nothing when `file` is no archive. Fails, with the
/// message the player sees, when the file is one part of a split archive,
/// when the archive holds no such entry or several, when the entry is
/// encrypted or packed with a method that cannot be read, when it declares
/// or would give more than `limit` bytes (never decompressing past that),
/// when going past the other entries would decompress more than 8 times
/// `limit` (refused before that much is), and when the archive is damaged or
/// cannot be read. `isArchive` is called once the file is known to be an
/// archive, before anything is decompressed.
Result<std::optional<archivedRom>> takeRomFromArchive(Reader& file, const std::string& archiveName,
                                                      int64_t limit,
                                                      const std::function<void()>& isArchive = {});

}  // namespace corvane
