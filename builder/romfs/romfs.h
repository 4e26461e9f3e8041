// The RomFS level-3 image: the small file system through which a 3DS title
// reads its data files.
//
// The image is a 40-byte header, a hash table and records for the
// directories, a hash table and records for the files, and the file data,
// each file on a 16-byte boundary. It is returned as a piece list whose
// first piece is the metadata block and whose other pieces are the files'
// own bytes (never copied) with the zero runs that align them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "rom/romfile.h"
#include "romfs/pieces.h"

namespace corvane {

/// The level-3 image of `files`. The list owns its metadata block; the file
/// data are views into the callers' buffers, which must outlive the list.
/// The result depends only on the set of files, not on their order.
pieces buildRomFS(const std::vector<romFile>& files);

/// The number of hash buckets for a table of `count` records: 3 below 3,
/// `count` made odd below 19, and from 19 up the first value not below
/// `count` that no prime up to 17 divides.
uint32_t romfsBuckets(uint64_t count);

/// The hash of a record's name, seeded with the offset of its parent
/// directory's record.
uint32_t romfsHash(uint32_t parentOffset, const std::vector<uint16_t>& units);

/// `name` as UTF-16 units: each byte at which no valid UTF-8 sequence
/// begins becomes U+FFFD, code points above U+FFFF become surrogate pairs.
std::vector<uint16_t> utf16Name(std::string_view name);

}  // namespace corvane
