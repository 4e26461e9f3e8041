#include "lib/standin_3dsx.h"

#include "lib/dsrom.h"

namespace corvane {

Bytes makeStandIn3DSX(ByteView smdh) {
  constexpr uint32_t kHeaderSize = 44;      // with the extended header
  constexpr uint32_t kRelocHeaderSize = 8;  // two u32 counts a segment
  constexpr uint32_t kCodeSize = 6144;
  constexpr uint32_t kRodataSize = 1024;
  constexpr uint32_t kDataSize = 512;
  const Bytes code = placeholderBytes(0x3D5C, kCodeSize);
  const Bytes rodata = placeholderBytes(0x3D5D, kRodataSize);
  const Bytes data = placeholderBytes(0x3D5E, kDataSize);

  const uint32_t relocs = 3 * kRelocHeaderSize;
  const uint32_t smdhAt = kHeaderSize + relocs + kCodeSize + kRodataSize + kDataSize;
  Bytes out(smdhAt + smdh.size(), 0);
  putBytes(out, 0, asBytes("3DSX"));
  putLe16(out, 0x04, kHeaderSize);
  putLe16(out, 0x06, kRelocHeaderSize);
  putLe32(out, 0x08, 0);            // format version
  putLe32(out, 0x0C, 0);            // flags
  putLe32(out, 0x10, kCodeSize);    // code segment
  putLe32(out, 0x14, kRodataSize);  // read-only data segment
  putLe32(out, 0x18, kDataSize);    // data segment, with the bss below it
  putLe32(out, 0x1C, 256);          // bss
  putLe32(out, 0x20, smdhAt);       // SMDH offset
  putLe32(out, 0x24, static_cast<uint32_t>(smdh.size()));
  putLe32(out, 0x28, 0);            // no RomFS yet
  // The relocation headers stay zero: the placeholder code has no
  // relocations.
  uint32_t at = kHeaderSize + relocs;
  putBytes(out, at, code);
  putBytes(out, at += kCodeSize, rodata);
  putBytes(out, at += kRodataSize, data);
  putBytes(out, smdhAt, smdh);
  return out;
}

}  // namespace corvane
