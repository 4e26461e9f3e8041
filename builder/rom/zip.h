// Archives that players keep their ROMs in. A ZIP archive is opened and its
// one .nds file taken out; other kinds are only recognised, so that the
// player can be told what the file is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"

namespace corvane {

enum class archiveKind { none, zip, sevenZip, rar, gzip, xz, bzip2 };

/// The kind of archive `file` is, by the signature at its start (a ZIP
/// archive also by the end record at its end), or none.
archiveKind archiveKindOf(ByteView file);

/// The kind as the messages name it, with its article: "a 7z archive".
std::string archiveKindText(archiveKind kind);

/// A file taken out of an archive.
struct zippedFile {
  /// The entry's name as the messages show it: its folders inside the
  /// archive, then its own name.
  std::string name;
  FileBytes data;
};

/// Takes the one entry whose name ends in ".nds" (in any case) out of the
/// ZIP archive `zip`, which messages call `zipName`: inflated, and checked
/// against its CRC-32 and sizes. Folders and other files are passed over.
/// Fails, with the message the player sees, when there is no such entry or
/// several, when it is encrypted or packed with a method other than stored
/// or deflate, when it would be larger than `limit` bytes (never inflating
/// past that), and when the archive is damaged.
Result<zippedFile> takeRomFromZip(ByteView zip, const std::string& zipName, int64_t limit);

}  // namespace corvane
