/*
 * Builds a 3DSX with generated filler in place of a program: header, relocation headers, code,
 * rodata and data, then the caller's SMDH at the very end. The header fields and the copying below
 * share the same constants, so changing a segment's size moves what follows it in both.
 */
#include "lib/standin_3dsx.h"

#include "lib/dsrom.h"
#include "threedsx/threedsx_layout.h"

namespace corvane {

Bytes makeStandIn3DSX(ByteView smdh) {
  constexpr uint32_t kHeaderSize = k3dsxExtendedHeaderSize;
  constexpr uint32_t kRelocHeaderSize = 8;  // two u32 counts a segment
  constexpr uint32_t kCodeSize = 6144;
  constexpr uint32_t kRodataSize = 1024;
  constexpr uint32_t kDataSize = 512;
  const Bytes code = placeholderBytes(0x3D5C, kCodeSize);
  const Bytes rodata = placeholderBytes(0x3D5D, kRodataSize);
  const Bytes data = placeholderBytes(0x3D5E, kDataSize);

  const uint32_t relocs = 3 * kRelocHeaderSize;
  // The SMDH starts where the data segment ends: 24 + 6144 + 1024 + 512 = 7704 bytes past the
  // header.
  const uint32_t smdhAt = kHeaderSize + relocs + kCodeSize + kRodataSize + kDataSize;
  Bytes out(smdhAt + smdh.size(), 0);
  putBytes(out, k3dsxMagicAt, asBytes("3DSX"));
  putLe16(out, k3dsxHeaderSizeAt, kHeaderSize);
  putLe16(out, k3dsxRelocHeaderSizeAt, kRelocHeaderSize);
  putLe32(out, k3dsxVersionAt, 0);
  putLe32(out, k3dsxFlagsAt, 0);
  putLe32(out, k3dsxCodeSizeAt, kCodeSize);
  putLe32(out, k3dsxRodataSizeAt, kRodataSize);
  putLe32(out, k3dsxDataSizeAt, kDataSize);
  putLe32(out, k3dsxBssSizeAt, 256);
  putLe32(out, k3dsxSmdhOffsetAt, smdhAt);
  putLe32(out, k3dsxSmdhSizeAt, static_cast<uint32_t>(smdh.size()));
  putLe32(out, k3dsxRomfsOffsetAt, 0);  // no RomFS yet
  // The relocation headers stay zero: the placeholder code has no
  // relocations.
  uint32_t at = kHeaderSize + relocs;
  putBytes(out, at, code);
  // The offset moves past the segment just written before this copy, so the order of these calls
  // matters.
  putBytes(out, at += kCodeSize, rodata);
  putBytes(out, at += kRodataSize, data);
  putBytes(out, smdhAt, smdh);
  return out;
}

}  // namespace corvane
