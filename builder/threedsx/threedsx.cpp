#include "threedsx/threedsx.h"

#include "threedsx/threedsx_layout.h"

namespace corvane {
namespace {

bool hasMagic(ByteView tmpl) {
  return tmpl[0] == '3' && tmpl[1] == 'D' && tmpl[2] == 'S' && tmpl[3] == 'X';
}

}  // namespace

Error write3DSX(Writer& out, ByteView tmpl, const pieces& romfs, ByteView smdh) {
  if (tmpl.size() < k3dsxExtendedHeaderSize || !hasMagic(tmpl) ||
      le16(tmpl, k3dsxHeaderSizeAt) < k3dsxExtendedHeaderSize)
    return Error("template 3DSX has no extended header");

  // The RomFS goes right after the template, so nothing may follow its SMDH.
  const uint32_t smdhOffset = le32(tmpl, k3dsxSmdhOffsetAt);
  const uint32_t smdhSize = le32(tmpl, k3dsxSmdhSizeAt);
  if (smdhSize != smdh.size() || uint64_t{smdhOffset} + smdh.size() != tmpl.size())
    return Error("template 3DSX does not end with its SMDH");
  // An SMDH that begins inside the header would be written over the magic
  // and the fields, and the RomFS offset then over the SMDH.
  if (smdhOffset < le16(tmpl, k3dsxHeaderSizeAt))
    return Error("template 3DSX has its SMDH inside its header");

  Bytes copy(tmpl.begin(), tmpl.end());
  putBytes(copy, smdhOffset, smdh);
  putLe32(copy, k3dsxRomfsOffsetAt, static_cast<uint32_t>(tmpl.size()));

  pieces file;
  file.add(std::move(copy));
  file.addPieces(romfs);
  return file.WriteTo(out).error;
}

}  // namespace corvane
