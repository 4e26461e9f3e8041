// What the builder reads of a RAR archive's headers itself, beside
// libarchive: the main header's flags, which decide before anything else is
// read, and the CRC-32 a file header stores, which libarchive leaves
// unchecked for a stored file.
#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "base/reader.h"

namespace corvane {

/// What the main header at the start of a RAR archive says of the archive
/// as a whole: whether it is one volume of several, and whether its headers
/// are encrypted (then nothing, not even the names, can be read).
struct rarFlags {
  bool volume = false;
  bool encryptedHeaders = false;
};

/// The flags of the RAR 4 or RAR 5 archive whose first bytes are `head`;
/// all false when `head` is no RAR archive's start.
rarFlags rarMainFlags(ByteView head);

/// The CRC-32 that the file header numbered `ordinal` (from 0, in the order
/// of the archive, as libarchive gives its entries) of the RAR 4 or RAR 5
/// archive `file` stores for the file's unpacked bytes. Nothing when the
/// header stores none (RAR 5 may keep a BLAKE2 digest instead), when there
/// is no such header, or when the file cannot be read.
std::optional<uint32_t> rarFileCrc(Reader& file, uint64_t ordinal);

}  // namespace corvane
