// Where the fields of a DS cartridge image lie: the header words that lead
// to the file tables and to the icon/title block, and the layout of that
// block. Every field is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// The cartridge header, at the start of the image.
inline constexpr uint64_t kDsHeaderSize = 0x200;
inline constexpr uint64_t kDsGameCodeAt = 0x0C;  // 4 characters
/// The chip size, 128 KiB << n.
inline constexpr uint64_t kDsCapacityAt = 0x14;  // u8
/// The file name table and the file allocation table.
inline constexpr uint64_t kDsNameTableAt = 0x40;       // u32
inline constexpr uint64_t kDsNameTableSizeAt = 0x44;   // u32
inline constexpr uint64_t kDsAllocTableAt = 0x48;      // u32
inline constexpr uint64_t kDsAllocTableSizeAt = 0x4C;  // u32
/// The offset of the icon/title block; 0 when the image has none.
inline constexpr uint64_t kDsIconAt = 0x68;  // u32
/// The boot logo, which a console compares with its own copy, and the
/// CRC-16 of its bytes.
inline constexpr uint64_t kDsLogoAt = 0xC0;
inline constexpr uint64_t kDsLogoSize = 0x9C;
inline constexpr uint64_t kDsLogoCrcAt = 0x15C;  // u16
/// The header's CRC-16, over the header bytes before it.
inline constexpr uint64_t kDsHeaderCrcAt = 0x15E;  // u16

// The name table numbers directories from this id, the root's; an id holds
// the directory's index in its low 12 bits.
inline constexpr uint16_t kDsRootId = 0xF000;
/// The most directories a name table can name, the root included.
inline constexpr size_t kDsMaxDirs = 4096;

// The icon/title block (version 1): the version, its CRC-16 over the
// bitmap, palette and titles, reserved bytes, the 32x32 icon as a 4-bit
// bitmap and a palette of 16 DS colours, then six UTF-16 titles of 128
// characters.
inline constexpr uint64_t kDsIconVersionAt = 0x00;  // u16
inline constexpr uint64_t kDsIconCrcAt = 0x02;      // u16
inline constexpr uint64_t kDsIconCrcFrom = 0x20;
inline constexpr uint64_t kDsIconBitmapAt = 0x20;
inline constexpr uint64_t kDsIconPaletteAt = 0x220;
/// The titles follow the palette.
inline constexpr uint64_t kDsIconTitlesAt = 0x240;
inline constexpr uint64_t kDsIconTitleSize = 0x100;
inline constexpr uint64_t kDsIconBlockSize = 0x840;

}  // namespace corvane
