// Where the fields of a 3DSX header lie. Every field is little-endian. The
// extended header, which a 3DSX without an SMDH or a RomFS may leave out,
// holds the SMDH and RomFS fields.
#pragma once

#include <cstdint>

namespace corvane {

inline constexpr uint64_t k3dsxMagicAt = 0x00;           // "3DSX"
inline constexpr uint64_t k3dsxHeaderSizeAt = 0x04;      // u16
inline constexpr uint64_t k3dsxRelocHeaderSizeAt = 0x06; // u16
inline constexpr uint64_t k3dsxVersionAt = 0x08;         // u32
inline constexpr uint64_t k3dsxFlagsAt = 0x0C;           // u32
// The segments' sizes; the bss lies below the data segment.
inline constexpr uint64_t k3dsxCodeSizeAt = 0x10;        // u32
inline constexpr uint64_t k3dsxRodataSizeAt = 0x14;      // u32
inline constexpr uint64_t k3dsxDataSizeAt = 0x18;        // u32
inline constexpr uint64_t k3dsxBssSizeAt = 0x1C;         // u32
// The extended header.
inline constexpr uint64_t k3dsxSmdhOffsetAt = 0x20;      // u32
inline constexpr uint64_t k3dsxSmdhSizeAt = 0x24;        // u32
inline constexpr uint64_t k3dsxRomfsOffsetAt = 0x28;     // u32
inline constexpr uint64_t k3dsxExtendedHeaderSize = 0x2C;

}  // namespace corvane
