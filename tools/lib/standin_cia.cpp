#include "lib/standin_cia.h"

#include <iterator>
#include <string_view>

#include "base/digest.h"
#include "cia/cia.h"
#include "cia/cia_layout.h"
#include "lib/or_exit.h"
#include "lib/writers.h"
#include "romfs/ivfc.h"
#include "romfs/pieces.h"

namespace corvane {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

constexpr uint64_t kCertsSize = 0xA00;
constexpr uint64_t kTicketSize = 0x350;

constexpr uint64_t kTitleId = 0x000400000FC0A000;

// The ticket and the TMD are signed with RSA-2048; their signed data
// starts after the type and the block.
constexpr uint64_t kSignedAt = 4 + signatureBlock(kSigRsa2048Sha256);
// The TMD has one content, so one chunk record.
constexpr uint64_t kTmdSize = kSignedAt + kTmdHeaderSize + kTmdChunkSize;

constexpr uint64_t kExefsAt = kExheaderAt + kExheaderSize;  // 5 media units

// Deterministic filler for the parts a packer copies from elsewhere (code,
// banner, logo): a linear congruential sequence per seed.
Bytes placeholder(uint64_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 0x9E3779B9u;
  for (uint8_t& v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

Sha256Digest digest(Result<Sha256Digest> d) { return orExit(std::move(d)); }

struct exefsFile {
  std::string_view name;
  Bytes data;
};

// An ExeFS: a 0x200-byte header of ten entries (name, offset from the end
// of the header, size), the SHA-256 of each file in reverse entry order at
// the header's end, then the files, each on a media unit.
Bytes makeExefs(const exefsFile (&files)[4]) {
  Bytes header(kExefsHeaderSize, 0);
  Bytes data;
  for (size_t i = 0; i < 4; ++i) {
    const exefsFile& f = files[i];
    data.resize(static_cast<size_t>(align(static_cast<int64_t>(data.size()), kMediaUnit)), 0);
    const uint64_t entry = kExefsEntrySize * i;
    putBytes(header, entry, asBytes(f.name));
    putLe32(header, entry + kExefsFileOffsetAt, static_cast<uint32_t>(data.size()));
    putLe32(header, entry + kExefsFileSizeAt, static_cast<uint32_t>(f.data.size()));
    putBytes(header, exefsHashAt(i), digest(sha256(f.data)));
    data.insert(data.end(), f.data.begin(), f.data.end());
  }
  data.resize(static_cast<size_t>(align(static_cast<int64_t>(data.size()), kMediaUnit)), 0);
  header.insert(header.end(), data.begin(), data.end());
  return header;
}

// The save data the title asks for, in the extended header and the TMD.
constexpr uint64_t kSaveDataSize = 0x80000;  // 512 KiB

// The ARM11 flags byte: the ideal processor 0, and the affinity mask 1 (the
// title's main thread may run on processor 0 only).
constexpr uint8_t kIdealProcessor = 0;
constexpr uint8_t kProcessorFlags = 1 << 2 | kIdealProcessor;

// The access control info: the ARM11 local and kernel capabilities and the
// ARM9 access control. The extended header holds it, and its access
// descriptor holds a copy that bounds what the title may ask for.
Bytes makeAccessControl() {
  Bytes aci(kAciSize, 0);
  // ARM11 local capabilities.
  putLe64(aci, 0x00, kTitleId);                 // program id
  putLe32(aci, 0x08, 2);                        // core version
  aci[kAciProcessorFlagsAt] = kProcessorFlags;  // ideal processor and affinity mask
  aci[0x0F] = 0x30;                             // main thread priority
  // 0x30: storage info, zero: no extdata and no other title's save data.
  // 0x60: services the title may use, 8 bytes a name, zero filled.
  const std::string_view services[] = {"APT:U", "fs:USER", "gsp::Gpu", "hid:USER", "ndm:u", "cfg:u", "dsp::DSP"};
  for (size_t i = 0; i < std::size(services); ++i) putBytes(aci, 0x60 + 8 * i, asBytes(services[i]));
  aci[0x16F] = 0;  // resource limit category: application
  // ARM11 kernel capabilities, 28 descriptors at 0x170; an unused one is
  // all ones.
  for (uint64_t i = 0; i < 28; ++i) putLe32(aci, 0x170 + 4 * i, 0xFFFFFFFF);
  putLe32(aci, 0x170, 0xFC000000 | 0x0220);  // kernel release version 2.32
  putLe32(aci, 0x174, 0xFE000000 | 0x200);   // handle table size 512
  // ARM9 access control at 0x1F0: no special file system rights, and the
  // descriptor version 2 in the last byte.
  aci[0x1FF] = 2;
  return aci;
}

// The extended header: the system control info (the code's layout and the
// save data size), the access control info, then the access descriptor (its
// RSA-2048 signature and the NCCH header's public key, both zero here
// as nothing is signed, and a copy of the access control info). The copy
// agrees with the original everywhere but in the ideal processor, which it
// turns into the set of those allowed, as title packers write it: here
// processor 0 alone, so its flags byte reads 0x05.
Bytes makeExheader() {
  Bytes ex(kExheaderSize, 0);
  putBytes(ex, 0x00, asBytes("Corvane"));  // application title
  ex[0x0D] = 0x02;                          // flags: an SD application
  // Code set info: text, read-only data and data, each an address, a size
  // in pages and a size in bytes; the placeholder code is all text.
  putLe32(ex, 0x10, 0x00100000);
  putLe32(ex, 0x14, 4);
  putLe32(ex, 0x18, 0x4000);
  putLe32(ex, 0x1C, 0x4000);  // stack size
  putLe32(ex, 0x20, 0x00104000);
  putLe32(ex, 0x30, 0x00104000);
  putLe64(ex, kExheaderSaveDataSizeAt, kSaveDataSize);
  const Bytes aci = makeAccessControl();
  putBytes(ex, kExheaderAciAt, aci);
  putBytes(ex, kExheaderDescAciAt, aci);
  ex[kExheaderDescAciAt + kAciProcessorFlagsAt] =
      static_cast<uint8_t>((kProcessorFlags & ~kAciIdealProcessorMask) | 1 << kIdealProcessor);
  return ex;
}

// The NCCH: header, extended header, ExeFS, and the RomFS on a 4 KiB
// boundary, as packers place it.
Bytes makeNcch(ByteView smdh) {
  const exefsFile files[4] = {
      {".code", placeholder(0x4000, 10)},
      {"banner", placeholder(0x600, 11)},
      {"icon", Bytes(smdh.begin(), smdh.end())},
      {"logo", placeholder(0x2000, 12)},
  };
  const Bytes exefs = makeExefs(files);
  const uint64_t romfsAt = static_cast<uint64_t>(align(static_cast<int64_t>(kExefsAt + exefs.size()), 0x1000));

  pieces level3;
  level3.add(standInLevel3());
  const ivfcResult romfs = orExit(buildIVFC(level3));

  Bytes ncch(romfsAt, 0);
  // 0x000: the RSA-2048 signature of the header, left zero: nothing here is signed.
  putBytes(ncch, kNcchMagicAt, asBytes("NCCH"));
  putLe32(ncch, kNcchContentSizeAt,
          static_cast<uint32_t>((romfsAt + static_cast<uint64_t>(romfs.image.size())) / kMediaUnit));
  putLe64(ncch, kNcchPartitionIdAt, kTitleId);
  putBytes(ncch, kNcchMakerCodeAt, asBytes("00"));
  putLe16(ncch, kNcchVersionAt, 2);  // the version of an executable content
  putLe64(ncch, kNcchProgramIdAt, kTitleId);
  putBytes(ncch, kNcchProductCodeAt, asBytes("CTR-P-CRVN"));
  putLe32(ncch, kNcchExheaderSizeAt, static_cast<uint32_t>(kExheaderHashed));
  ncch[kNcchPlatformAt] = 0x01;     // CTR
  ncch[kNcchContentTypeAt] = 0x03;  // data and executable
  ncch[kNcchCryptoFlagsAt] = kNcchNoCrypto;
  putLe32(ncch, kNcchExefsOffsetAt, static_cast<uint32_t>(kExefsAt / kMediaUnit));
  putLe32(ncch, kNcchExefsSizeAt, static_cast<uint32_t>(exefs.size() / kMediaUnit));
  putLe32(ncch, kNcchExefsHashedAt, 1);  // the ExeFS header
  putLe32(ncch, kNcchRomfsOffsetAt, static_cast<uint32_t>(romfsAt / kMediaUnit));
  putLe32(ncch, kNcchRomfsSizeAt, static_cast<uint32_t>(romfs.image.size() / static_cast<int64_t>(kMediaUnit)));
  putLe32(ncch, kNcchRomfsHashedAt, static_cast<uint32_t>(romfs.hashRegion.size() / kMediaUnit));

  const Bytes exheader = makeExheader();
  putBytes(ncch, kExheaderAt, exheader);
  putBytes(ncch, kNcchExheaderHashAt, digest(sha256(ByteView(exheader).first(kExheaderHashed))));
  putBytes(ncch, kExefsAt, exefs);
  putBytes(ncch, kNcchExefsHashAt, digest(sha256(ByteView(exefs).first(kExefsHeaderSize))));
  putBytes(ncch, kNcchRomfsHashAt, digest(sha256(romfs.hashRegion)));

  const Bytes image = collect(romfs.image);
  ncch.insert(ncch.end(), image.begin(), image.end());
  return ncch;
}

// The TMD: an RSA-2048/SHA-256 signature, then the header with one content
// info record and one content chunk record.
Bytes makeTmd(ByteView content) {
  Bytes tmd(kTmdSize, 0);
  putBe32(tmd, 0, kSigRsa2048Sha256);  // signature type; the signature and its fill stay zero
  const uint64_t h = kSignedAt;
  putBytes(tmd, h + kTmdIssuerAt, asBytes("Root-CA00000003-CP0000000b"));
  tmd[h + kTmdVersionAt] = 1;
  putBe64(tmd, h + kTmdTitleIdAt, kTitleId);
  putBe32(tmd, h + kTmdTitleTypeAt, 0x40);
  putLe32(tmd, h + kTmdSaveDataSizeAt, static_cast<uint32_t>(kSaveDataSize));  // the extended header's
  putBe16(tmd, h + kTmdContentCountAt, 1);
  putBe16(tmd, h + kTmdBootContentAt, 0);
  // Content chunk record 0: id 0, index 0, type 0 (not encrypted), size, hash.
  const uint64_t chunk = h + kTmdHeaderSize;
  putBe64(tmd, chunk + kChunkSizeAt, content.size());
  putBytes(tmd, chunk + kChunkHashAt, digest(sha256(content)));
  // Content info record 0: index offset 0, one chunk record, its hash.
  putBe16(tmd, h + kTmdInfo0IndexAt, 0);
  putBe16(tmd, h + kTmdInfo0CountAt, 1);
  putBytes(tmd, h + kTmdInfo0HashAt, digest(sha256(ByteView(tmd).subspan(chunk, kTmdChunkSize))));
  putBytes(tmd, h + kTmdInfoHashAt,
           digest(sha256(ByteView(tmd).subspan(h + kTmdInfoRecordsAt, kTmdInfoRecordsSize))));
  return tmd;
}

// A certificate: the signature of its issuer, then the issuer's name, the
// key type (1: RSA-2048), its own name, an id, and the public key (modulus,
// exponent, fill). Signature and modulus are left zero.
Bytes certificate(uint32_t sigType, std::string_view issuer, std::string_view name) {
  const uint64_t h = 4 + signatureBlock(sigType);
  Bytes c(h + 0x88 + 0x138, 0);
  putBe32(c, 0, sigType);
  putBytes(c, h, asBytes(issuer));
  putBe32(c, h + 0x40, 1);
  putBytes(c, h + 0x44, asBytes(name));
  putBe32(c, h + 0x88 + 0x100, 0x10001);
  return c;
}

// The usual chain of a CIA: the CA certificate signed by the root key, then
// the ticket signer's (XS) and the TMD signer's (CP), both signed by the CA:
// 0x400 + 0x300 + 0x300 bytes.
Bytes makeCertificateChain() {
  Bytes chain;
  for (const Bytes& c : {certificate(kSigRsa4096Sha256, "Root", "CA00000003"),
                         certificate(kSigRsa2048Sha256, "Root-CA00000003", "XS0000000c"),
                         certificate(kSigRsa2048Sha256, "Root-CA00000003", "CP0000000b")}) {
    chain.insert(chain.end(), c.begin(), c.end());
  }
  return chain;
}

// The ticket: the signature, the fields of the title (an all-zero title key,
// as the content is not encrypted), then the content index, which says which
// of the title's contents the ticket covers: a header, one section header,
// and one record of a first index and a bitmap of 1024 indices.
Bytes makeTicket() {
  Bytes t(kTicketSize, 0);
  putBe32(t, 0, kSigRsa2048Sha256);
  const uint64_t h = kSignedAt;
  putBytes(t, h, asBytes("Root-CA00000003-XS0000000c"));  // issuer
  t[h + 0x7C] = 1;                                         // ticket format version
  putBe64(t, h + 0x9C, kTitleId);                          // title id
  const uint64_t index = h + 0x164;
  putBe16(t, index + 0x00, 1);     // content index version
  putBe16(t, index + 0x02, 0x14);  // its header size
  putBe32(t, index + 0x04, 0xAC);  // its whole size
  putBe32(t, index + 0x08, 0x14);  // where the section headers start
  putBe16(t, index + 0x0C, 1);     // one section header
  putBe16(t, index + 0x0E, 0x14);  // of 0x14 bytes
  putBe32(t, index + 0x14, 0x28);  // the section: where its records start
  putBe32(t, index + 0x18, 1);     // one record
  putBe32(t, index + 0x1C, 0x84);  // of 0x84 bytes
  putBe32(t, index + 0x20, 0x84);  // the section's size
  putBe16(t, index + 0x24, 3);     // section type: content index bitmaps
  putBe32(t, index + 0x28, 0);     // the record: its first index is 0
  t[index + 0x2C] = 0x80;          // and it names content 0, in the top bit
  return t;
}

void appendSection(Bytes& cia, ByteView section) {
  cia.resize(static_cast<size_t>(align64(static_cast<int64_t>(cia.size()))), 0);
  cia.insert(cia.end(), section.begin(), section.end());
}

}  // namespace

Bytes standInLevel3() {
  Bytes l3(174, 0);
  // Header: ten u32 fields, offsets from the start of the image.
  putLe32(l3, 0x00, 0x28);  // header length
  putLe32(l3, 0x04, 0x28);  // directory hash table offset
  putLe32(l3, 0x08, 12);    // directory hash table length: 3 buckets
  putLe32(l3, 0x0C, 52);    // directory metadata offset
  putLe32(l3, 0x10, 24);    // directory metadata length: the root's record
  putLe32(l3, 0x14, 76);    // file hash table offset
  putLe32(l3, 0x18, 12);    // file hash table length: 3 buckets
  putLe32(l3, 0x1C, 88);    // file metadata offset
  putLe32(l3, 0x20, 64);    // file metadata length: one record, 15-unit name
  putLe32(l3, 0x24, 160);   // file data offset: 88 + 64 raised to 16
  // Directory hash table: the root hashes to 0 XOR 123456789, a multiple of
  // 3, so its record (offset 0) heads bucket 0.
  putLe32(l3, 40, 0);
  putLe32(l3, 44, kNone);
  putLe32(l3, 48, kNone);
  // The root's record.
  putLe32(l3, 52, 0);      // parent: the root itself
  putLe32(l3, 56, kNone);  // next sibling: none
  putLe32(l3, 60, kNone);  // first subdirectory: none
  putLe32(l3, 64, 0);      // first file: the record at offset 0
  putLe32(l3, 68, kNone);  // next in its bucket: none
  putLe32(l3, 72, 0);      // name length: the root has no name
  // File hash table: "placeholder.txt" under parent 0 hashes to 0x53A27834,
  // a multiple of 3, so its record heads bucket 0.
  putLe32(l3, 76, 0);
  putLe32(l3, 80, kNone);
  putLe32(l3, 84, kNone);
  // The file's record.
  putLe32(l3, 88, 0);       // parent: the root's record
  putLe32(l3, 92, kNone);   // next sibling: none
  putLe64(l3, 96, 0);       // data offset from the file data offset
  putLe64(l3, 104, 14);     // data length
  putLe32(l3, 112, kNone);  // next in its bucket: none
  putLe32(l3, 116, 30);     // name length in bytes: 15 UTF-16 units
  const std::string_view name = "placeholder.txt";
  for (size_t i = 0; i < name.size(); ++i) putLe16(l3, 120 + 2 * i, static_cast<uint16_t>(name[i]));
  // 150-151: the zero unit after an odd-length name; 152-159: zeros up to
  // the file data offset.
  putBytes(l3, 160, asBytes("stand-in data\n"));  // the file's 14 bytes
  return l3;
}

Bytes makeStandInCIA(ByteView smdh) {
  const Bytes ncch = makeNcch(smdh);
  const Bytes tmd = makeTmd(ncch);
  const uint64_t metaSize = kMetaIconAt + smdh.size() > kMetaMinSize ? kMetaIconAt + smdh.size() : kMetaMinSize;
  Bytes meta(metaSize, 0);
  putLe32(meta, kMetaCoreVersionAt, 2);
  putBytes(meta, kMetaIconAt, smdh);

  Bytes header(kCiaHeaderSize, 0);
  putLe32(header, kCiaHeaderSizeAt, static_cast<uint32_t>(kCiaHeaderSize));
  putLe16(header, kCiaTypeAt, 0);
  putLe16(header, kCiaVersionAt, 0);
  putLe32(header, kCiaCertsSizeAt, static_cast<uint32_t>(kCertsSize));
  putLe32(header, kCiaTicketSizeAt, static_cast<uint32_t>(kTicketSize));
  putLe32(header, kCiaTmdSizeAt, static_cast<uint32_t>(kTmdSize));
  putLe32(header, kCiaMetaSizeAt, static_cast<uint32_t>(metaSize));
  putLe64(header, kCiaContentSizeAt, ncch.size());
  header[kCiaBitmapAt] = 0x80;  // content 0 present

  Bytes cia = header;
  appendSection(cia, makeCertificateChain());
  appendSection(cia, makeTicket());
  appendSection(cia, tmd);
  appendSection(cia, ncch);
  appendSection(cia, meta);
  return cia;
}

}  // namespace corvane
