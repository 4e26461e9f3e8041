// The CIA template: reading it, and writing the finished CIA from it.
//
// A CIA is a header, a certificate chain, a ticket, a title metadata block
// (TMD), the contents and a meta block, each section starting on a 64-byte
// boundary. The template holds one content, an unencrypted NCCH whose
// program is the port's; the builder swaps in the icon and the RomFS and
// fixes every size and digest that covers them. It never signs anything.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/error.h"
#include "base/writer.h"
#include "romfs/pieces.h"

namespace corvane {

/// Every section of a CIA starts on a boundary of this many bytes.
inline constexpr int64_t kCiaAlign = 64;

/// `align` to the next section boundary.
inline int64_t align64(int64_t n) { return align(n, kCiaAlign); }

struct ciaTemplate {
  /// The header section, a view into the template buffer.
  ByteView header;
  /// The certificate chain, a view into the template buffer.
  ByteView certs;
  /// The ticket, a view into the template buffer.
  ByteView ticket;
  /// A copy of the TMD; `write` patches it in place.
  Bytes tmd;
  /// A copy of the meta block; `write` patches it in place.
  Bytes meta;
  /// A copy of the NCCH up to its RomFS: header, extended header, ExeFS.
  Bytes ncchHead;
  /// The NCCH's RomFS offset in media units (512 bytes).
  int64_t romfsOffset = 0;

  /// Writes the finished CIA into `out`: `smdh` as the ExeFS icon and in the
  /// meta, the IVFC image of the level-3 image `romfs` as the RomFS, and every
  /// size and digest over them recomputed. Every check of the template comes
  /// first: a failing one leaves `tmd` and `meta` as they were and gives
  /// `out` nothing. Returns the writer's own error unchanged.
  Error write(Writer& out, const pieces& romfs, ByteView smdh);
};

/// Locates the sections of the CIA template `tmpl`, which must outlive the
/// result and stay unchanged. Fails with "template CIA too small", "template
/// CIA cut short", "template CIA has no NCCH", or a message of its own about
/// a header or NCCH that the writer could not work with.
Result<ciaTemplate> parseCIA(ByteView tmpl);

}  // namespace corvane
