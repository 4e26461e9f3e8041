#include "cia/cia.h"

#include <string>
#include <vector>

#include "base/digest.h"
#include "cia/cia_layout.h"
#include "romfs/ivfc.h"
#include "smdh/icon.h"

namespace corvane {
namespace {

// An ExeFS name is ASCII filled with NULs at the end; anything after a NUL
// but the fill makes it another name.
bool isIcon(ByteView name) {
  size_t n = name.size();
  while (n > 0 && name[n - 1] == 0) --n;
  return asText(name.first(n)) == "icon";
}

// The CIA header must reach the content size, the one field write patches
// in it.
constexpr uint64_t kCiaHeaderFields = kCiaContentSizeAt + 8;

}  // namespace

Result<ciaTemplate> parseCIA(ByteView tmpl) {
  const uint64_t size = tmpl.size();
  if (size < kCiaHeaderSize) return Error("template CIA too small");

  const uint64_t headerSize = le32(tmpl, kCiaHeaderSizeAt);
  const uint64_t certsSize = le32(tmpl, kCiaCertsSizeAt);
  const uint64_t ticketSize = le32(tmpl, kCiaTicketSizeAt);
  const uint64_t tmdSize = le32(tmpl, kCiaTmdSizeAt);
  const uint64_t metaSize = le32(tmpl, kCiaMetaSizeAt);
  const uint64_t contentSize = le64(tmpl, kCiaContentSizeAt);

  // Each section starts on the 64-byte boundary after the one before; a
  // section that does not fit ends the walk before an offset can overflow.
  const Error cutShort("template CIA cut short");
  uint64_t offsets[6] = {0};
  const uint64_t sizes[6] = {headerSize, certsSize, ticketSize, tmdSize, contentSize, metaSize};
  for (int i = 0; i < 6; ++i) {
    if (i > 0) offsets[i] = static_cast<uint64_t>(align64(static_cast<int64_t>(offsets[i - 1] + sizes[i - 1])));
    if (!inRange(size, offsets[i], sizes[i])) return cutShort;
  }
  if (metaSize < kMetaMinSize) return cutShort;

  ByteView content = tmpl.subspan(offsets[4], contentSize);
  if (contentSize < kNcchMagicEnd || asText(content.subspan(kNcchMagicAt, 4)) != "NCCH") {
    return Error("template CIA has no NCCH");
  }
  if (contentSize < kNcchHeaderSize) return Error("template NCCH header is cut short");
  if (headerSize < kCiaHeaderFields) return Error("template CIA header is too small");
  const uint64_t romfsOffset = le32(content, kNcchRomfsOffsetAt);
  const uint64_t headSize = romfsOffset * kMediaUnit;
  if (headSize < kNcchHeaderSize) return Error("template NCCH RomFS lies inside its header");
  if (headSize > contentSize) return Error("template NCCH RomFS lies past its content");

  // The head holds the whole NCCH header (its RomFS cannot start inside it).
  ByteView head = content.first(headSize);
  const uint64_t exefs = static_cast<uint64_t>(le32(head, kNcchExefsOffsetAt)) * kMediaUnit;
  if (!inRange(headSize, exefs, kExefsHeaderSize)) return Error("template ExeFS lies outside the NCCH head");
  const uint64_t exefsHashed = static_cast<uint64_t>(le32(head, kNcchExefsHashedAt)) * kMediaUnit;
  if (!inRange(headSize, exefs, exefsHashed)) return Error("template ExeFS hash region lies outside the NCCH head");

  ciaTemplate t;
  for (uint64_t i = 0; i < kExefsEntries; ++i) {
    const uint64_t entry = exefs + kExefsEntrySize * i;
    if (!isIcon(head.subspan(entry, kExefsNameSize))) continue;
    const uint64_t offset = le32(head, entry + kExefsFileOffsetAt);
    const uint64_t iconSize = le32(head, entry + kExefsFileSizeAt);
    // The same SMDH goes into every icon entry and into the meta, whose
    // room for it is one SMDH long.
    if (iconSize != kSmdhSize) {
      return Error("template icon is " + std::to_string(iconSize) + " bytes, not " + std::to_string(kSmdhSize));
    }
    // Entry offsets count from the end of the ExeFS header; the hashes stand
    // in reverse entry order at the header's end.
    const uint64_t data = exefs + kExefsHeaderSize + offset;
    if (!inRange(headSize, data, iconSize)) return Error("template icon lies outside the NCCH head");
    t.icons_.push_back({data, exefs + exefsHashAt(i)});
  }
  if (t.icons_.empty()) return Error("template ExeFS has no icon");

  ByteView tmd = tmpl.subspan(offsets[3], tmdSize);
  const Error tmdShort("template TMD is too short");
  if (tmdSize < 4) return tmdShort;
  const uint64_t block = signatureBlock(be32(tmd, 0));
  if (block == 0) return Error("template TMD has an unknown signature type");
  const uint64_t h = 4 + block;
  if (!inRange(tmdSize, h, kTmdHeaderSize)) return tmdShort;
  const uint16_t count = be16(tmd, h + kTmdContentCountAt);
  if (count != 1) return Error("template has " + std::to_string(count) + " contents, not 1");
  if (!inRange(tmdSize, h + kTmdHeaderSize, kTmdChunkSize)) return tmdShort;

  t.header_ = tmpl.subspan(offsets[0], headerSize);
  t.certs_ = tmpl.subspan(offsets[1], certsSize);
  t.ticket_ = tmpl.subspan(offsets[2], ticketSize);
  t.tmd_.assign(tmd.begin(), tmd.end());
  ByteView meta = tmpl.subspan(offsets[5], metaSize);
  t.meta_.assign(meta.begin(), meta.end());
  t.ncchHead_.assign(head.begin(), head.end());
  t.romfsOffset_ = static_cast<int64_t>(romfsOffset);
  t.exefs_ = exefs;
  t.exefsHashed_ = exefsHashed;
  t.iconSize_ = kSmdhSize;
  t.tmdHeader_ = h;
  return t;
}

Error ciaTemplate::write(Writer& out, const pieces& romfs, ByteView smdh) {
  // parseCIA has checked every template field read or patched below; only
  // the SMDH is new here, and nothing may change before it has been checked.
  if (smdh.size() != iconSize_) {
    return Error("template icon is " + std::to_string(iconSize_) + " bytes, not " + std::to_string(smdh.size()));
  }

  // The NCCH head: the icon, its hashes and the ExeFS superblock hash.
  Bytes head = ncchHead_;
  Result<Sha256Digest> iconHash = sha256(smdh);
  if (!iconHash) return iconHash.error();
  for (const iconEntry& icon : icons_) {
    putBytes(head, icon.data, smdh);
    putBytes(head, icon.hash, *iconHash);
  }
  Result<Sha256Digest> exefsHash = sha256(ByteView(head).subspan(exefs_, exefsHashed_));
  if (!exefsHash) return exefsHash.error();
  putBytes(head, kNcchExefsHashAt, *exefsHash);

  // The RomFS: sizes and the superblock hash over its header and master hash.
  Result<ivfcResult> built = buildIVFC(romfs);
  if (!built) return built.error();
  ivfcResult& ivfc = *built;
  const uint32_t romfsUnits = static_cast<uint32_t>(ivfc.image.size() / kMediaUnit);
  putLe32(head, kNcchRomfsSizeAt, romfsUnits);
  putLe32(head, kNcchRomfsHashedAt, static_cast<uint32_t>(ivfc.hashRegion.size() / kMediaUnit));
  Result<Sha256Digest> romfsHash = sha256(ivfc.hashRegion);
  if (!romfsHash) return romfsHash.error();
  putBytes(head, kNcchRomfsHashAt, *romfsHash);
  // The NCCH ends where its RomFS ends.
  putLe32(head, kNcchContentSizeAt, static_cast<uint32_t>(romfsOffset_ + romfsUnits));

  pieces ncch;
  ncch.add(std::move(head));
  ncch.addPieces(ivfc.image);
  const uint64_t ncchSize = static_cast<uint64_t>(ncch.size());
  Sha256 ncchDigest;
  if (Error err = ncch.WriteTo(ncchDigest).error) return err;
  Result<Sha256Digest> ncchHash = ncchDigest.finish();
  if (!ncchHash) return ncchHash.error();

  // The TMD: each digest after the fields it covers. The TMD has one
  // content, so one chunk record.
  const uint64_t h = tmdHeader_;
  const uint64_t chunk = h + kTmdHeaderSize;
  Bytes tmd = tmd_;
  putBe64(tmd, chunk + kChunkSizeAt, ncchSize);
  putBytes(tmd, chunk + kChunkHashAt, *ncchHash);
  Result<Sha256Digest> chunkHash = sha256(ByteView(tmd).subspan(chunk, kTmdChunkSize));
  if (!chunkHash) return chunkHash.error();
  putBytes(tmd, h + kTmdInfo0HashAt, *chunkHash);
  Result<Sha256Digest> infoHash = sha256(ByteView(tmd).subspan(h + kTmdInfoRecordsAt, kTmdInfoRecordsSize));
  if (!infoHash) return infoHash.error();
  putBytes(tmd, h + kTmdInfoHashAt, *infoHash);
  tmd_ = std::move(tmd);

  putBytes(meta_, kMetaIconAt, smdh);

  Bytes newHeader(header_.begin(), header_.end());
  putLe64(newHeader, kCiaContentSizeAt, ncchSize);

  // The section sizes in the header are unchanged, so padding each section
  // to 64 bytes puts it where a reader of the header looks for it.
  pieces cia;
  cia.add(std::move(newHeader));
  cia.padTo(kCiaAlign);
  cia.add(certs_);
  cia.padTo(kCiaAlign);
  cia.add(ticket_);
  cia.padTo(kCiaAlign);
  cia.add(ByteView(tmd_));
  cia.padTo(kCiaAlign);
  cia.addPieces(ncch);
  cia.padTo(kCiaAlign);
  cia.add(ByteView(meta_));
  return cia.WriteTo(out).error;
}

}  // namespace corvane
