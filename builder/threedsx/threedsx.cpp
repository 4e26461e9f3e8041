#include "threedsx/threedsx.h"

namespace corvane {
namespace {

// A header with the extended part, which holds the SMDH and RomFS fields.
constexpr uint64_t kExtendedHeaderSize = 0x2C;
constexpr uint64_t kHeaderSizeField = 0x04;
constexpr uint64_t kSmdhOffsetField = 0x20;
constexpr uint64_t kSmdhSizeField = 0x24;
constexpr uint64_t kRomfsOffsetField = 0x28;

bool hasMagic(ByteView tmpl) {
  return tmpl[0] == '3' && tmpl[1] == 'D' && tmpl[2] == 'S' && tmpl[3] == 'X';
}

}  // namespace

Error write3DSX(Writer& out, ByteView tmpl, const pieces& romfs, ByteView smdh) {
  if (tmpl.size() < kExtendedHeaderSize || !hasMagic(tmpl) ||
      le16(tmpl, kHeaderSizeField) < kExtendedHeaderSize)
    return Error("template 3DSX has no extended header");

  // The RomFS goes right after the template, so nothing may follow its SMDH.
  const uint32_t smdhOffset = le32(tmpl, kSmdhOffsetField);
  const uint32_t smdhSize = le32(tmpl, kSmdhSizeField);
  if (smdhSize != smdh.size() || uint64_t{smdhOffset} + smdh.size() != tmpl.size())
    return Error("template 3DSX does not end with its SMDH");
  // An SMDH that begins inside the header would be written over the magic
  // and the fields, and the RomFS offset then over the SMDH.
  if (smdhOffset < le16(tmpl, kHeaderSizeField))
    return Error("template 3DSX has its SMDH inside its header");

  Bytes copy(tmpl.begin(), tmpl.end());
  putBytes(copy, smdhOffset, smdh);
  putLe32(copy, kRomfsOffsetField, static_cast<uint32_t>(tmpl.size()));

  pieces file;
  file.add(std::move(copy));
  file.addPieces(romfs);
  return file.WriteTo(out).error;
}

}  // namespace corvane
