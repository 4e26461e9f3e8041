// The CIA template: reading it, and writing the finished CIA from it.
//
// A CIA is a header, a certificate chain, a ticket, a title metadata block
// (TMD), the contents and a meta block, each section starting on a 64-byte
// boundary. The template holds one content, an unencrypted NCCH whose
// program is the port's; the builder swaps in the icon and the RomFS and
// fixes every size and digest that covers them. It never signs anything.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/writer.h"
#include "romfs/pieces.h"

namespace corvane {

/// Every section of a CIA starts on a boundary of this many bytes.
inline constexpr int64_t kCiaAlign = 64;

/// `align` to the next section boundary.
inline int64_t align64(int64_t n) { return align(n, kCiaAlign); }

/// A CIA template that parseCIA has checked: every field the writer reads or
/// patches lies where it can, so the writer trusts it.
class ciaTemplate {
 public:
  /// Writes the finished CIA into `out`: `smdh` as the ExeFS icon and in the
  /// meta, the IVFC image of the level-3 image `romfs` as the RomFS, and every
  /// size and digest over them recomputed. Fails, leaving `tmd` and `meta` as
  /// they were and giving `out` nothing, when `smdh` is not as long as the
  /// template's icon; otherwise returns the writer's own error, or the
  /// system digest's failure, unchanged.
  Error write(Writer& out, const pieces& romfs, ByteView smdh);

  /// The header section, a view into the template buffer.
  ByteView header() const { return header_; }
  /// The certificate chain, a view into the template buffer.
  ByteView certs() const { return certs_; }
  /// The ticket, a view into the template buffer.
  ByteView ticket() const { return ticket_; }
  /// The TMD, a copy that `write` patches in place.
  ByteView tmd() const { return tmd_; }
  /// The meta block, a copy that `write` patches in place.
  ByteView meta() const { return meta_; }
  /// A copy of the NCCH up to its RomFS: header, extended header, ExeFS.
  ByteView ncchHead() const { return ncchHead_; }
  /// The NCCH's RomFS offset in media units (512 bytes).
  int64_t romfsOffset() const { return romfsOffset_; }

 private:
  friend Result<ciaTemplate> parseCIA(ByteView tmpl);

  // Where an ExeFS entry named "icon" has its data and its hash in the head.
  struct iconEntry {
    uint64_t data;
    uint64_t hash;
  };

  ByteView header_;
  ByteView certs_;
  ByteView ticket_;
  Bytes tmd_;
  Bytes meta_;
  Bytes ncchHead_;
  int64_t romfsOffset_ = 0;
  // The ExeFS header's offset in the head, and the length of the region its
  // superblock hash covers.
  uint64_t exefs_ = 0;
  uint64_t exefsHashed_ = 0;
  std::vector<iconEntry> icons_;
  // The length of every icon entry's data: what an SMDH must be.
  uint64_t iconSize_ = 0;
  // The TMD header's offset in the TMD, after the signature block.
  uint64_t tmdHeader_ = 0;
};

/// Locates the sections of the CIA template `tmpl`, which must outlive the
/// result and stay unchanged, and checks every field that the writer reads
/// or patches. Fails with "template CIA too small", "template CIA cut short",
/// "template CIA has no NCCH", or a message of its own about a header, an
/// NCCH, an ExeFS, an icon or a TMD that the writer could not work with.
Result<ciaTemplate> parseCIA(ByteView tmpl);

}  // namespace corvane
