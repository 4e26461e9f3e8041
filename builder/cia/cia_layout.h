// Where the fields of a CIA, and of the NCCH content inside it, lie: the
// offsets and sizes that the CIA writer reads and patches, and that the
// packaging tools lay out and check. Offsets count from the start of the
// structure each group names. All fields of the CIA header, the meta and the
// NCCH header are little-endian; those of the TMD and the certificate format
// are big-endian.
#pragma once

#include <cstdint>

#include "smdh/icon.h"

namespace corvane {

// The CIA header: the section sizes, then the content index bitmap, one bit
// a content index, index 0 in the top bit of the first byte.
inline constexpr uint64_t kCiaHeaderSizeAt = 0x00;   // u32
inline constexpr uint64_t kCiaTypeAt = 0x04;         // u16
inline constexpr uint64_t kCiaVersionAt = 0x06;      // u16
inline constexpr uint64_t kCiaCertsSizeAt = 0x08;    // u32
inline constexpr uint64_t kCiaTicketSizeAt = 0x0C;   // u32
inline constexpr uint64_t kCiaTmdSizeAt = 0x10;      // u32
inline constexpr uint64_t kCiaMetaSizeAt = 0x14;     // u32
inline constexpr uint64_t kCiaContentSizeAt = 0x18;  // u64
inline constexpr uint64_t kCiaBitmapAt = 0x20;
inline constexpr uint64_t kCiaBitmapSize = 0x2000;
/// The header with its bitmap: the header size every packer writes.
inline constexpr uint64_t kCiaHeaderSize = kCiaBitmapAt + kCiaBitmapSize;

// The meta block: 0x400 bytes of fields, then one SMDH.
inline constexpr uint64_t kMetaCoreVersionAt = 0x300;  // u32
inline constexpr uint64_t kMetaIconAt = 0x400;
inline constexpr uint64_t kMetaMinSize = kMetaIconAt + kSmdhSize;

// Signature types of the 3DS certificate format, the u32 that starts a
// certificate, a ticket or a TMD.
inline constexpr uint32_t kSigRsa4096Sha1 = 0x00010000;
inline constexpr uint32_t kSigRsa2048Sha1 = 0x00010001;
inline constexpr uint32_t kSigEcdsaSha1 = 0x00010002;
inline constexpr uint32_t kSigRsa4096Sha256 = 0x00010003;
inline constexpr uint32_t kSigRsa2048Sha256 = 0x00010004;
inline constexpr uint32_t kSigEcdsaSha256 = 0x00010005;

/// The length of the signature and its fill after a signature type of the
/// 3DS certificate format; 0 for any other type.
constexpr uint64_t signatureBlock(uint32_t type) {
  switch (type) {
    case kSigRsa4096Sha1:
    case kSigRsa4096Sha256:
      return 0x23C;
    case kSigRsa2048Sha1:
    case kSigRsa2048Sha256:
      return 0x13C;
    case kSigEcdsaSha1:
    case kSigEcdsaSha256:
      return 0x7C;
    default:
      return 0;
  }
}

// The TMD header, from the end of the signature block: its fields, then 64
// content info records; the content chunk records follow.
inline constexpr uint64_t kTmdIssuerAt = 0x00;
inline constexpr uint64_t kTmdVersionAt = 0x40;        // u8
inline constexpr uint64_t kTmdTitleIdAt = 0x4C;        // u64
inline constexpr uint64_t kTmdTitleTypeAt = 0x54;      // u32
/// The save data size in bytes: the one little-endian field of the TMD. A
/// title packer copies it from the extended header.
inline constexpr uint64_t kTmdSaveDataSizeAt = 0x5A;   // u32, little-endian
inline constexpr uint64_t kTmdContentCountAt = 0x9E;   // u16
inline constexpr uint64_t kTmdBootContentAt = 0xA0;    // u16
inline constexpr uint64_t kTmdInfoHashAt = 0xA4;       // SHA-256 of the info records
inline constexpr uint64_t kTmdInfoRecordsAt = 0xC4;
inline constexpr uint64_t kTmdInfoRecordsSize = 64 * 36;
// Content info record 0: the index of its first chunk record (u16), how
// many chunk records it covers (u16), and their SHA-256.
inline constexpr uint64_t kTmdInfo0IndexAt = kTmdInfoRecordsAt;
inline constexpr uint64_t kTmdInfo0CountAt = kTmdInfoRecordsAt + 2;
inline constexpr uint64_t kTmdInfo0HashAt = kTmdInfoRecordsAt + 4;
/// The header with its info records, where the chunk records start.
inline constexpr uint64_t kTmdHeaderSize = kTmdInfoRecordsAt + kTmdInfoRecordsSize;

// A content chunk record.
inline constexpr uint64_t kTmdChunkSize = 48;
inline constexpr uint64_t kChunkIdAt = 0;      // u32
inline constexpr uint64_t kChunkIndexAt = 4;   // u16
inline constexpr uint64_t kChunkTypeAt = 6;    // u16
inline constexpr uint64_t kChunkSizeAt = 8;    // u64
inline constexpr uint64_t kChunkHashAt = 16;   // SHA-256 of the content
/// Content type bit: the content is encrypted with the title key.
inline constexpr uint16_t kChunkEncrypted = 0x0001;

// The NCCH header. Offsets and sizes in it count media units (kMediaUnit).
inline constexpr uint64_t kNcchHeaderSize = 0x200;
inline constexpr uint64_t kNcchMagicAt = 0x100;  // "NCCH"
/// How much of a content must be there for its magic to be read.
inline constexpr uint64_t kNcchMagicEnd = kNcchMagicAt + 4;
inline constexpr uint64_t kNcchContentSizeAt = 0x104;   // u32
inline constexpr uint64_t kNcchPartitionIdAt = 0x108;   // u64
inline constexpr uint64_t kNcchMakerCodeAt = 0x110;     // 2 characters
inline constexpr uint64_t kNcchVersionAt = 0x112;       // u16
inline constexpr uint64_t kNcchProgramIdAt = 0x118;     // u64
inline constexpr uint64_t kNcchProductCodeAt = 0x150;   // 16 characters
inline constexpr uint64_t kNcchExheaderHashAt = 0x160;  // SHA-256
inline constexpr uint64_t kNcchExheaderSizeAt = 0x180;  // u32, in bytes
inline constexpr uint64_t kNcchPlatformAt = 0x18C;      // u8
inline constexpr uint64_t kNcchContentTypeAt = 0x18D;   // u8
inline constexpr uint64_t kNcchCryptoFlagsAt = 0x18F;   // u8
/// Crypto flag: the content is not encrypted.
inline constexpr uint8_t kNcchNoCrypto = 0x04;
inline constexpr uint64_t kNcchExefsOffsetAt = 0x1A0;  // u32
inline constexpr uint64_t kNcchExefsSizeAt = 0x1A4;    // u32
inline constexpr uint64_t kNcchExefsHashedAt = 0x1A8;  // u32
inline constexpr uint64_t kNcchRomfsOffsetAt = 0x1B0;  // u32
inline constexpr uint64_t kNcchRomfsSizeAt = 0x1B4;    // u32
inline constexpr uint64_t kNcchRomfsHashedAt = 0x1B8;  // u32
inline constexpr uint64_t kNcchExefsHashAt = 0x1C0;    // SHA-256
inline constexpr uint64_t kNcchRomfsHashAt = 0x1E0;    // SHA-256
/// A 3DS cartridge image (NCSD) has its magic where an NCCH has its own.
inline constexpr uint64_t kNcsdMagicAt = kNcchMagicAt;

// The extended header follows the NCCH header; the NCCH header's hash covers
// its first half, the extended header proper, not its access descriptor.
inline constexpr uint64_t kExheaderAt = kNcchHeaderSize;
inline constexpr uint64_t kExheaderSize = 0x800;
inline constexpr uint64_t kExheaderHashed = 0x400;
// In the extended header: the system control info (the code's layout, the
// save data size), the access control info (ACI), then the access
// descriptor: a signature, a public key and a copy of the ACI that bounds
// what the title may ask for.
inline constexpr uint64_t kExheaderSaveDataSizeAt = 0x1C0;  // u64
inline constexpr uint64_t kExheaderAciAt = 0x200;
inline constexpr uint64_t kExheaderDescAciAt = 0x600;
inline constexpr uint64_t kAciSize = 0x200;
/// In the ACI, the ARM11 flags byte: the ideal processor (bits 0-1), the
/// affinity mask (bits 2-3) and the system mode (bits 4-7). In the access
/// descriptor's copy, bits 0-1 are instead the set of ideal processors the
/// title may ask for, one bit a processor.
inline constexpr uint64_t kAciProcessorFlagsAt = 0x0E;  // u8
inline constexpr uint8_t kAciIdealProcessorMask = 0x03;

// The ExeFS header: ten entries of a name (ASCII filled with NULs), the
// file's offset from the end of the header and its size; reserved bytes;
// then the SHA-256 of each file, in reverse entry order, at the header's end.
inline constexpr uint64_t kExefsHeaderSize = 0x200;
inline constexpr uint64_t kExefsEntries = 10;
inline constexpr uint64_t kExefsEntrySize = 16;
inline constexpr uint64_t kExefsNameSize = 8;
inline constexpr uint64_t kExefsFileOffsetAt = 8;  // u32, in an entry
inline constexpr uint64_t kExefsFileSizeAt = 12;   // u32, in an entry
inline constexpr uint64_t kExefsReservedAt = 0xA0;
inline constexpr uint64_t kExefsReservedSize = 0x20;
inline constexpr uint64_t kExefsHashesAt = 0xC0;

/// Where the SHA-256 of the file of ExeFS entry `i` lies in the header.
constexpr uint64_t exefsHashAt(uint64_t i) { return kExefsHashesAt + 32 * (kExefsEntries - 1 - i); }

}  // namespace corvane
