#include "cia/cia.h"

#include <array>
#include <string>
#include <utility>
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

// The six sections, in file order: header, certificate chain, ticket, TMD,
// content (the NCCH), meta.
enum { kHeader, kCerts, kTicket, kTmd, kContent, kMeta, kSections };
using sectionViews = std::array<ByteView, kSections>;

// Finds the sections from the header's sizes. Each starts on the 64-byte
// boundary after the one before; a section that does not fit ends the walk
// before an offset can overflow.
Result<sectionViews> findSections(ByteView tmpl) {
  const uint64_t size = tmpl.size();
  if (size < kCiaHeaderSize) return Error("template CIA too small");
  const uint64_t sizes[kSections] = {le32(tmpl, kCiaHeaderSizeAt), le32(tmpl, kCiaCertsSizeAt),
                                     le32(tmpl, kCiaTicketSizeAt), le32(tmpl, kCiaTmdSizeAt),
                                     le64(tmpl, kCiaContentSizeAt), le32(tmpl, kCiaMetaSizeAt)};
  const Error cutShort("template CIA cut short");
  sectionViews s;
  uint64_t offset = 0;
  for (int i = 0; i < kSections; ++i) {
    if (i > 0) offset = static_cast<uint64_t>(align64(static_cast<int64_t>(offset + sizes[i - 1])));
    if (!inRange(size, offset, sizes[i])) return cutShort;
    s[i] = tmpl.subspan(offset, sizes[i]);
  }
  if (sizes[kMeta] < kMetaMinSize) return cutShort;
  return s;
}

// The NCCH up to its RomFS, which holds the whole NCCH header (its RomFS
// cannot start inside it).
Result<ByteView> ncchHeadOf(const sectionViews& s) {
  ByteView content = s[kContent];
  if (content.size() < kNcchMagicEnd || asText(content.subspan(kNcchMagicAt, 4)) != "NCCH") {
    return Error("template CIA has no NCCH");
  }
  if (content.size() < kNcchHeaderSize) return Error("template NCCH header is cut short");
  if (s[kHeader].size() < kCiaHeaderFields) return Error("template CIA header is too small");
  const uint64_t headSize = uint64_t{le32(content, kNcchRomfsOffsetAt)} * kMediaUnit;
  if (headSize < kNcchHeaderSize) return Error("template NCCH RomFS lies inside its header");
  if (headSize > content.size()) return Error("template NCCH RomFS lies past its content");
  return content.first(headSize);
}

// Where the ExeFS lies in the head, and where each entry named "icon" has
// its data and its hash.
struct exefsPlaces {
  uint64_t exefs = 0;
  uint64_t hashed = 0;
  std::vector<std::pair<uint64_t, uint64_t>> icons;  // data, hash
};

Result<exefsPlaces> findIcons(ByteView head) {
  exefsPlaces p;
  p.exefs = uint64_t{le32(head, kNcchExefsOffsetAt)} * kMediaUnit;
  if (!inRange(head.size(), p.exefs, kExefsHeaderSize)) return Error("template ExeFS lies outside the NCCH head");
  p.hashed = uint64_t{le32(head, kNcchExefsHashedAt)} * kMediaUnit;
  if (!inRange(head.size(), p.exefs, p.hashed)) return Error("template ExeFS hash region lies outside the NCCH head");
  for (uint64_t i = 0; i < kExefsEntries; ++i) {
    const uint64_t entry = p.exefs + kExefsEntrySize * i;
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
    const uint64_t data = p.exefs + kExefsHeaderSize + offset;
    if (!inRange(head.size(), data, iconSize)) return Error("template icon lies outside the NCCH head");
    p.icons.emplace_back(data, p.exefs + exefsHashAt(i));
  }
  if (p.icons.empty()) return Error("template ExeFS has no icon");
  return p;
}

// Where the TMD header starts, after the signature block, once the header
// and its one chunk record are known to fit.
Result<uint64_t> tmdHeaderOf(ByteView tmd) {
  const Error tmdShort("template TMD is too short");
  if (tmd.size() < 4) return tmdShort;
  const uint64_t block = signatureBlock(be32(tmd, 0));
  if (block == 0) return Error("template TMD has an unknown signature type");
  const uint64_t h = 4 + block;
  if (!inRange(tmd.size(), h, kTmdHeaderSize)) return tmdShort;
  const uint16_t count = be16(tmd, h + kTmdContentCountAt);
  if (count != 1) return Error("template has " + std::to_string(count) + " contents, not 1");
  if (!inRange(tmd.size(), h + kTmdHeaderSize, kTmdChunkSize)) return tmdShort;
  return h;
}

}  // namespace

Result<ciaTemplate> parseCIA(ByteView tmpl) {
  Result<sectionViews> s = findSections(tmpl);
  if (!s) return s.error();
  Result<ByteView> head = ncchHeadOf(*s);
  if (!head) return head.error();
  Result<exefsPlaces> exefs = findIcons(*head);
  if (!exefs) return exefs.error();
  Result<uint64_t> tmdHeader = tmdHeaderOf((*s)[kTmd]);
  if (!tmdHeader) return tmdHeader.error();

  ciaTemplate t;
  t.header_ = (*s)[kHeader];
  t.certs_ = (*s)[kCerts];
  t.ticket_ = (*s)[kTicket];
  t.tmd_.assign((*s)[kTmd].begin(), (*s)[kTmd].end());
  t.meta_.assign((*s)[kMeta].begin(), (*s)[kMeta].end());
  t.ncchHead_.assign(head->begin(), head->end());
  t.romfsOffset_ = static_cast<int64_t>(head->size() / kMediaUnit);
  t.exefs_ = exefs->exefs;
  t.exefsHashed_ = exefs->hashed;
  for (const auto& [data, hash] : exefs->icons) t.icons_.push_back({data, hash});
  t.iconSize_ = kSmdhSize;
  t.tmdHeader_ = *tmdHeader;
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
