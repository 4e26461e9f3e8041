#include "cia/cia.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/digest.h"
#include "lib/cia_reader.h"
#include "lib/dsrom.h"
#include "lib/standin_cia.h"
#include "lib/writers.h"
#include "romfs/ivfc.h"
#include "romfs/romfs.h"

namespace corvane {
namespace {


// Where the stand-in's sections lie: the header of 0x2020 bytes, then the
// 0xA00-byte certificate chain, the 0x350-byte ticket and the 0xB34-byte TMD,
// each on the next 64-byte boundary.
constexpr size_t kCertsAt = 0x2040;
constexpr size_t kTicketAt = 0x2A40;
constexpr size_t kTmdAt = 0x2DC0;
constexpr size_t kTmdHeaderAt = kTmdAt + 0x140;
constexpr size_t kContentAt = 0x3900;
// The stand-in's NCCH: extended header at 0x200, ExeFS at 0xA00 (5 media
// units), RomFS at 0xB000 (0x58 units) holding a 16384-byte IVFC image.
constexpr size_t kExefsAt = kContentAt + 0xA00;
constexpr size_t kHeadSize = 0xB000;
constexpr size_t kContentSize = kHeadSize + 16384;
constexpr size_t kMetaAt = kContentAt + kContentSize;
constexpr size_t kMetaSize = 15040;
constexpr size_t kSmdhSize = 14016;

const Bytes& smdh() {
  static const Bytes b = placeholderBytes(1, kSmdhSize);
  return b;
}

const Bytes& standIn() {
  static const Bytes b = makeStandInCIA(smdh());
  return b;
}

Bytes bytesOf(ByteView b) { return Bytes(b.begin(), b.end()); }

void setName(Bytes& cia, int entry, std::string_view name) {
  Bytes field(8, 0);
  putBytes(field, 0, asBytes(name));
  putBytes(cia, kExefsAt + 16 * static_cast<size_t>(entry), field);
}

// A CIA without certificates or ticket: `headerSize` in the header, then
// `tmd` (none by default), `content` and a 15040-byte meta, each on its
// 64-byte boundary.
Bytes ciaAround(uint32_t headerSize, ByteView content, ByteView tmd = {}) {
  const size_t tmdAt = static_cast<size_t>(align64(headerSize));
  const size_t contentAt = static_cast<size_t>(align64(static_cast<int64_t>(tmdAt + tmd.size())));
  const size_t metaAt = static_cast<size_t>(align64(static_cast<int64_t>(contentAt + content.size())));
  Bytes cia(std::max<size_t>(metaAt + kMetaSize, 0x2020), 0);
  putLe32(cia, 0x00, headerSize);           // header size
  putLe32(cia, 0x10, static_cast<uint32_t>(tmd.size()));  // TMD size; certs and ticket 0
  putLe32(cia, 0x14, kMetaSize);            // meta size
  putLe64(cia, 0x18, content.size());       // content size
  putBytes(cia, tmdAt, tmd);
  putBytes(cia, contentAt, content);
  return cia;
}

// An NCCH header of `size` bytes with its magic and a RomFS offset.
Bytes ncch(size_t size, uint32_t romfsUnits) {
  Bytes n(size, 0);
  if (size >= 0x104) putBytes(n, 0x100, asBytes("NCCH"));
  if (size >= 0x1B4) putLe32(n, 0x1B0, romfsUnits);
  return n;
}

TEST(CiaTemplate, ParseErrors) {
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    const char* wantError;
  };
  const Case kCases[] = {
      {"8223 bytes", [] { return slice(standIn(), 0, 8223); }, "template CIA too small"},
      {"too small and no NCCH", [] { return Bytes(100, 0); }, "template CIA too small"},
      {"8224 bytes with sizes past the end", [] { return slice(standIn(), 0, 8224); }, "template CIA cut short"},
      {"one byte short of the meta's end", [] { return slice(standIn(), 0, standIn().size() - 1); },
       "template CIA cut short"},
      {"meta of 15039 bytes",
       [] {
         Bytes b = standIn();
         putLe32(b, 0x14, 15039);
         return b;
       },
       "template CIA cut short"},
      {"content size beyond any offset",
       [] {
         Bytes b = standIn();
         putLe64(b, 0x18, 0xFFFFFFFFFFFFFFC0);
         return b;
       },
       "template CIA cut short"},
      {"no NCCH magic",
       [] {
         Bytes b = standIn();
         b[kContentAt + 0x103] = 'X';
         return b;
       },
       "template CIA has no NCCH"},
      {"content too short for the magic", [] { return ciaAround(0x2020, ncch(0x103, 1)); },
       "template CIA has no NCCH"},
      {"content shorter than an NCCH header", [] { return ciaAround(0x2020, ncch(0x1FF, 1)); },
       "template NCCH header is cut short"},
      {"header size below its fields", [] { return ciaAround(0x1F, ncch(0x400, 1)); },
       "template CIA header is too small"},
      {"RomFS at offset 0", [] { return ciaAround(0x2020, ncch(0x400, 0)); },
       "template NCCH RomFS lies inside its header"},
      {"RomFS past the content", [] { return ciaAround(0x2020, ncch(0x400, 3)); },
       "template NCCH RomFS lies past its content"},
      {"RomFS offset of 0xffffffff units", [] { return ciaAround(0x2020, ncch(0x400, 0xFFFFFFFF)); },
       "template NCCH RomFS lies past its content"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes tmpl = c.make();
    Result<ciaTemplate> t = parseCIA(tmpl);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().message(), c.wantError);
  }
}

TEST(CiaTemplate, SmallestAcceptedHeaderAndHead) {
  // A header of exactly 0x20 bytes and a RomFS that starts where the content
  // ends: the head is the whole content.
  const Bytes head = slice(standIn(), kContentAt, kHeadSize);
  const Bytes tmpl = ciaAround(0x20, head, slice(standIn(), kTmdAt, 0xB34));
  Result<ciaTemplate> t = parseCIA(tmpl);
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->header().size(), 0x20u);
  EXPECT_EQ(t->romfsOffset(), 0x58);
  EXPECT_EQ(bytesOf(t->ncchHead()), head);
}

TEST(CiaTemplate, StandInSections) {
  // The 32 bytes between the header's end and the certificate chain are
  // never read.
  Bytes tmpl = standIn();
  for (size_t i = 0x2020; i < kCertsAt; ++i) tmpl[i] = 0xEE;
  Result<ciaTemplate> t = parseCIA(tmpl);
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(tmpl.size(), kMetaAt + kMetaSize);
  EXPECT_EQ(t->header().data(), tmpl.data());
  EXPECT_EQ(t->header().size(), 0x2020u);
  EXPECT_EQ(t->certs().data(), tmpl.data() + kCertsAt);
  EXPECT_EQ(t->certs().size(), 0xA00u);
  EXPECT_EQ(t->ticket().data(), tmpl.data() + kTicketAt);
  EXPECT_EQ(t->ticket().size(), 0x350u);
  EXPECT_EQ(bytesOf(t->tmd()), slice(tmpl, kTmdAt, 0xB34));
  EXPECT_EQ(be32(t->tmd(), 0), 0x00010004u);
  EXPECT_EQ(bytesOf(t->meta()), slice(tmpl, kMetaAt, kMetaSize));
  EXPECT_EQ(slice(t->meta(), 0x400, kSmdhSize), smdh());
  EXPECT_EQ(t->romfsOffset(), 0x58);
  EXPECT_EQ(bytesOf(t->ncchHead()), slice(tmpl, kContentAt, kHeadSize));
}

TEST(CiaTemplate, CopiesLeaveTheTemplateAlone) {
  const Bytes tmpl = standIn();
  Result<ciaTemplate> t = parseCIA(tmpl);
  ASSERT_TRUE(t);
  // Writing patches the TMD and the meta, and the head's copy.
  pieces romfs;
  romfs.add(standInLevel3());
  countingWriter out;
  ASSERT_FALSE(t->write(out, romfs, placeholderBytes(2, kSmdhSize)));
  ASSERT_NE(bytesOf(t->meta()), slice(tmpl, kMetaAt, kMetaSize));
  EXPECT_EQ(tmpl, standIn());
}

TEST(StandInCia, IsDeterministicAndVerifies) {
  EXPECT_EQ(makeStandInCIA(smdh()), standIn());
  EXPECT_FALSE(checkCIA(standIn(), standIn()));
  // The content index bitmap marks content 0; the NCCH declares no encryption.
  EXPECT_EQ(standIn()[0x20], 0x80);
  EXPECT_EQ(standIn()[kContentAt + 0x18F] & 0x04, 0x04);
  // As a title packer writes them: the extended header asks for ideal
  // processor 0 with the affinity mask 1 (flags 0x04), and its access
  // descriptor allows processor 0 alone (0x05); the TMD's save data size
  // is the extended header's 512 KiB.
  EXPECT_EQ(standIn()[kContentAt + 0x40E], 0x04);
  EXPECT_EQ(standIn()[kContentAt + 0x80E], 0x05);
  EXPECT_EQ(le64(standIn(), kContentAt + 0x3C0), 0x80000u);
  EXPECT_EQ(le32(standIn(), kTmdHeaderAt + 0x5A), 0x80000u);
  // The extended header's hash covers its first 0x400 bytes.
  Sha256Digest exheader = *sha256(ByteView(standIn()).subspan(kContentAt + 0x200, 0x400));
  EXPECT_EQ(slice(standIn(), kContentAt + 0x160, 32), Bytes(exheader.begin(), exheader.end()));
  // ExeFS entries in the order a packer writes them, the icon third.
  const char* kNames[] = {".code", "banner", "icon", "logo"};
  for (size_t i = 0; i < 4; ++i) {
    std::string name = asText(ByteView(standIn()).subspan(kExefsAt + 16 * i, 8));
    EXPECT_EQ(name.substr(0, name.find('\0')), kNames[i]);
  }
  Result<ByteView> icon = ciaIcon(standIn());
  ASSERT_TRUE(icon);
  EXPECT_EQ(Bytes(icon->begin(), icon->end()), smdh());
}

// What a CIA reader checks before any digest holds for the stand-in, and
// for a CIA written from it with another RomFS and icon, as the demo's.
TEST(StandInCia, IsWellFormed) {
  EXPECT_EQ(checkCiaWellFormed(standIn()).message(), "");
  pieces romfs;
  romfs.add(placeholderBytes(3, 5000));
  Result<ciaTemplate> t = parseCIA(standIn());
  ASSERT_TRUE(t);
  recordingWriter out;
  ASSERT_FALSE(t->write(out, romfs, placeholderBytes(9, kSmdhSize)));
  EXPECT_EQ(checkCiaWellFormed(out.bytes).message(), "");
  // Nothing is signed: every signature is zero.
  const std::pair<size_t, size_t> kSignatures[] = {
      {kCertsAt + 4, 0x200}, {kCertsAt + 0x400 + 4, 0x100}, {kCertsAt + 0x700 + 4, 0x100},
      {kTicketAt + 4, 0x100}, {kTmdAt + 4, 0x100},          {kContentAt, 0x100}};
  for (const auto& [at, size] : kSignatures) EXPECT_EQ(slice(standIn(), at, size), Bytes(size, 0)) << at;
}

TEST(StandInCia, RomfsHoldsTheOneFileImage) {
  const Bytes level3 = standInLevel3();
  ASSERT_EQ(level3.size(), 174u);
  const uint32_t kHeader[10] = {0x28, 0x28, 12, 52, 24, 76, 12, 88, 64, 160};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(le32(level3, 4 * i), kHeader[i]) << "field " << i;
  EXPECT_EQ(asText(ByteView(level3).subspan(160)), "stand-in data\n");
  Result<ByteView> inside = ciaLevel3(standIn());
  ASSERT_TRUE(inside) << inside.error().message();
  EXPECT_EQ(Bytes(inside->begin(), inside->end()), level3);
  // A 16384-byte IVFC image with a one-unit hash region.
  EXPECT_EQ(le32(standIn(), kContentAt + 0x1B4), 32u);
  EXPECT_EQ(le32(standIn(), kContentAt + 0x1B8), 1u);
  // Laid out by hand, and by the RomFS builder: the same bytes.
  const Bytes data = {'s', 't', 'a', 'n', 'd', '-', 'i', 'n', ' ', 'd', 'a', 't', 'a', '\n'};
  EXPECT_EQ(collect(buildRomFS({romFile{"placeholder.txt", data}})), level3);
}

TEST(CiaWrite, OwnRomfsAndIconGiveTheTemplateBack) {
  const Bytes tmpl = standIn();
  Result<ciaTemplate> t = parseCIA(tmpl);
  ASSERT_TRUE(t);
  Result<ByteView> level3 = ciaLevel3(tmpl);
  Result<ByteView> icon = ciaIcon(tmpl);
  ASSERT_TRUE(level3);
  ASSERT_TRUE(icon);
  pieces romfs;
  romfs.add(*level3);
  recordingWriter out;
  ASSERT_FALSE(t->write(out, romfs, *icon));
  EXPECT_TRUE(out.bytes == tmpl);
}

TEST(CiaWrite, ExtraBytesAfterTheMetaAreIgnored) {
  Bytes longer = standIn();
  longer.resize(longer.size() + 100, 0xAB);
  Result<ciaTemplate> t = parseCIA(longer);
  ASSERT_TRUE(t);
  pieces romfs;
  romfs.add(standInLevel3());
  recordingWriter out;
  ASSERT_FALSE(t->write(out, romfs, smdh()));
  EXPECT_TRUE(out.bytes == standIn());
}

TEST(CiaWrite, NewRomfsAndIcon) {
  const Bytes tmpl = standIn();
  Result<ciaTemplate> t = parseCIA(tmpl);
  ASSERT_TRUE(t);
  // A level-3 image of three blocks and a bit, in pieces and a zero run.
  const Bytes a = placeholderBytes(2, 5000);
  const Bytes b = placeholderBytes(3, 3000);
  pieces level3;
  level3.add(a);
  level3.zero(70000);
  level3.add(b);
  const int64_t s = buildIVFC(level3)->image.size();
  ASSERT_EQ(s, 4096 + 20 * 4096 + 4096 + 4096);  // header, level 3, level 1, level 2
  const Bytes newSmdh = placeholderBytes(4, kSmdhSize);

  recordingWriter out;
  ASSERT_FALSE(t->write(out, level3, newSmdh));
  EXPECT_FALSE(checkCIA(out.bytes, tmpl));

  const uint64_t ncchSize = kHeadSize + static_cast<uint64_t>(s);
  EXPECT_EQ(le64(out.bytes, 0x18), ncchSize);
  EXPECT_EQ(le32(out.bytes, kContentAt + 0x104), 0x58 + s / 512);
  EXPECT_EQ(be64(out.bytes, kTmdHeaderAt + 0x9C4 + 8), ncchSize);
  // The NCCH size is a multiple of 64, so the meta follows it at once.
  EXPECT_EQ(out.bytes.size(), kContentAt + ncchSize + kMetaSize);
  EXPECT_EQ(slice(out.bytes, kContentAt + ncchSize + 0x400, kSmdhSize), newSmdh);
  // The template's own copies now carry the new fields.
  EXPECT_EQ(slice(t->meta(), 0x400, kSmdhSize), newSmdh);
  EXPECT_EQ(bytesOf(t->tmd()), slice(out.bytes, kTmdAt, 0xB34));

  Result<ByteView> icon = ciaIcon(out.bytes);
  Result<ByteView> inside = ciaLevel3(out.bytes);
  ASSERT_TRUE(icon);
  ASSERT_TRUE(inside);
  EXPECT_EQ(Bytes(icon->begin(), icon->end()), newSmdh);
  Bytes want = a;
  want.resize(a.size() + 70000, 0);
  want.insert(want.end(), b.begin(), b.end());
  EXPECT_EQ(Bytes(inside->begin(), inside->end()), want);
}

TEST(CiaWrite, EachCallDependsOnItsOwnInputs) {
  Result<ciaTemplate> once = parseCIA(standIn());
  Result<ciaTemplate> twice = parseCIA(standIn());
  ASSERT_TRUE(once);
  ASSERT_TRUE(twice);
  pieces small;
  small.add(standInLevel3());
  pieces large;
  large.zero(50000);
  recordingWriter first, second, fresh;
  ASSERT_FALSE(twice->write(first, large, placeholderBytes(5, kSmdhSize)));
  ASSERT_FALSE(twice->write(second, small, placeholderBytes(6, kSmdhSize)));
  ASSERT_FALSE(once->write(fresh, small, placeholderBytes(6, kSmdhSize)));
  EXPECT_TRUE(second.bytes == fresh.bytes);
}

TEST(CiaWrite, TwoIconEntriesAreBothPatched) {
  // .code is 0x4000 bytes at ExeFS data offset 0: room for a second icon.
  Bytes tmpl = standIn();
  setName(tmpl, 0, "icon");
  putLe32(tmpl, kExefsAt + 12, kSmdhSize);
  Result<ciaTemplate> t = parseCIA(tmpl);
  ASSERT_TRUE(t);
  pieces romfs;
  romfs.add(standInLevel3());
  const Bytes newSmdh = placeholderBytes(7, kSmdhSize);
  recordingWriter out;
  ASSERT_FALSE(t->write(out, romfs, newSmdh));
  // checkCIA verifies the hash of every entry, both icons included.
  EXPECT_FALSE(checkCIA(out.bytes, tmpl));
  const size_t data = kExefsAt + 0x200;
  EXPECT_EQ(slice(out.bytes, data, kSmdhSize), newSmdh);
  EXPECT_EQ(slice(out.bytes, data + le32(tmpl, kExefsAt + 32 + 8), kSmdhSize), newSmdh);
  Sha256Digest h = *sha256(newSmdh);
  const Bytes hash(h.begin(), h.end());
  EXPECT_EQ(slice(out.bytes, kExefsAt + 0x1E0, 32), hash);  // entry 0
  EXPECT_EQ(slice(out.bytes, kExefsAt + 0x1A0, 32), hash);  // entry 2
}

// Templates that break what the writer relies on are refused when they are
// parsed, before anything is written.
TEST(CiaTemplate, WhatTheWriterReliesOn) {
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    const char* wantError;
  };
  const auto broken = [](std::function<void(Bytes&)> breakIt) {
    return [breakIt] {
      Bytes b = standIn();
      breakIt(b);
      return b;
    };
  };
  const Case kCases[] = {
      {"no entry named icon", broken([](Bytes& b) { setName(b, 2, "icom"); }), "template ExeFS has no icon"},
      {"icon, NUL, x", broken([](Bytes& b) { setName(b, 2, std::string_view("icon\0x", 6)); }),
       "template ExeFS has no icon"},
      {"icon, three NULs, x", broken([](Bytes& b) { setName(b, 2, std::string_view("icon\0\0\0x", 8)); }),
       "template ExeFS has no icon"},
      {"iconx", broken([](Bytes& b) { setName(b, 2, "iconx"); }), "template ExeFS has no icon"},
      {"signature type 0x00020000", broken([](Bytes& b) { putBe32(b, kTmdAt, 0x00020000); }),
       "template TMD has an unknown signature type"},
      {"two contents", broken([](Bytes& b) { putBe16(b, kTmdHeaderAt + 0x9E, 2); }),
       "template has 2 contents, not 1"},
      {"no contents", broken([](Bytes& b) { putBe16(b, kTmdHeaderAt + 0x9E, 0); }),
       "template has 0 contents, not 1"},
      {"no icon comes before a bad TMD", broken([](Bytes& b) {
         setName(b, 2, "icom");
         putBe32(b, kTmdAt, 0x00020000);
       }),
       "template ExeFS has no icon"},
      {"ExeFS header past the head", broken([](Bytes& b) { putLe32(b, kContentAt + 0x1A0, 0x58); }),
       "template ExeFS lies outside the NCCH head"},
      {"ExeFS offset of 0xffffffff units", broken([](Bytes& b) { putLe32(b, kContentAt + 0x1A0, 0xFFFFFFFF); }),
       "template ExeFS lies outside the NCCH head"},
      {"ExeFS hash region past the head", broken([](Bytes& b) { putLe32(b, kContentAt + 0x1A8, 0x54); }),
       "template ExeFS hash region lies outside the NCCH head"},
      {"icon data past the head", broken([](Bytes& b) { putLe32(b, kExefsAt + 32 + 8, 0xA000); }),
       "template icon lies outside the NCCH head"},
      {"icon offset 0xffffffff", broken([](Bytes& b) { putLe32(b, kExefsAt + 32 + 8, 0xFFFFFFFF); }),
       "template icon lies outside the NCCH head"},
      // One SMDH fills the meta's room for it; a larger icon would not fit.
      {"icon one byte larger than an SMDH", broken([](Bytes& b) { putLe32(b, kExefsAt + 32 + 12, kSmdhSize + 1); }),
       "template icon is 14017 bytes, not 14016"},
      {"TMD without its signature type",
       [] { return ciaAround(0x2020, slice(standIn(), kContentAt, kContentSize), Bytes(3, 0)); },
       "template TMD is too short"},
      // RSA-4096 puts the TMD header at 0x240, whose 0x9C4 bytes end past
      // the TMD's 0xB34.
      {"TMD header cut short", broken([](Bytes& b) { putBe32(b, kTmdAt, 0x00010003); }),
       "template TMD is too short"},
      // One byte less leaves the content where it was, on the same boundary.
      {"TMD chunk record cut short", broken([](Bytes& b) { putLe32(b, 0x10, 0xB33); }),
       "template TMD is too short"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes tmpl = c.make();
    Result<ciaTemplate> t = parseCIA(tmpl);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().message(), c.wantError);
  }
}

// An SMDH of another length than the template's icon: nothing is written,
// nothing patched.
TEST(CiaWrite, SmdhOfAnotherLength) {
  Result<ciaTemplate> t = parseCIA(standIn());
  ASSERT_TRUE(t);
  const Bytes tmdBefore = bytesOf(t->tmd());
  const Bytes metaBefore = bytesOf(t->meta());
  pieces romfs;
  romfs.add(standInLevel3());
  recordingWriter out;
  Error err = t->write(out, romfs, placeholderBytes(8, 14000));
  EXPECT_EQ(err.message(), "template icon is 14016 bytes, not 14000");
  EXPECT_EQ(out.writes(), 0);
  EXPECT_EQ(bytesOf(t->tmd()), tmdBefore);
  EXPECT_EQ(bytesOf(t->meta()), metaBefore);
}

TEST(CiaWrite, WriterErrorIsReturnedUnchanged) {
  Result<ciaTemplate> t = parseCIA(standIn());
  ASSERT_TRUE(t);
  pieces romfs;
  romfs.add(standInLevel3());
  recordingWriter out(3, 0, "disk full");
  Error err = t->write(out, romfs, smdh());
  EXPECT_EQ(err.message(), "disk full");
  // Nothing is written after the failing write.
  EXPECT_EQ(out.writes(), 3);
}

// The reader must find faults, or its clean bill of health means nothing.
TEST(CheckCia, FindsFaults) {
  pieces romfs;
  romfs.add(standInLevel3());
  Result<ciaTemplate> t = parseCIA(standIn());
  ASSERT_TRUE(t);
  recordingWriter out;
  ASSERT_FALSE(t->write(out, romfs, placeholderBytes(9, kSmdhSize)));
  const Bytes good = out.bytes;
  ASSERT_FALSE(checkCIA(good, standIn()));

  const size_t meta = good.size() - kMetaSize;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* wantError;
  };
  const Case kCases[] = {
      {"a byte after the meta", [](Bytes& b) { b.push_back(0); }, "CIA has 1 bytes after its meta"},
      {"a gap byte", [](Bytes& b) { b[0x2030] = 1; }, "CIA has non-zero bytes between sections"},
      {"header bitmap", [](Bytes& b) { b[0x21] = 1; }, "CIA header differs from the template's"},
      {"certificate chain", [](Bytes& b) { b[kCertsAt + 5] ^= 1; }, "certificate chain differs from the template's"},
      {"ticket", [](Bytes& b) { b[kTicketAt + 5] ^= 1; }, "ticket differs from the template's"},
      {"NCCH signature", [](Bytes& b) { b[kContentAt + 5] ^= 1; }, "NCCH signature differs from the template's"},
      {"icon data", [](Bytes& b) { b[kExefsAt + 0x200 + 0x4600] ^= 1; }, "ExeFS hash of \"icon\" does not verify"},
      {"ExeFS header", [](Bytes& b) { b[kExefsAt + 0xA0] ^= 1; }, "ExeFS superblock hash does not verify"},
      {"program code", [](Bytes& b) { b[kExefsAt + 0x200] ^= 1; }, "ExeFS hash of \".code\" does not verify"},
      {"extended header", [](Bytes& b) { b[kContentAt + 0x300] ^= 1; },
       "NCCH head differs from the template's outside the icon and the fields over it"},
      {"level 3", [](Bytes& b) { b[kContentAt + kHeadSize + 4096 + 100] ^= 1; }, "IVFC level 2 does not verify"},
      {"master hash", [](Bytes& b) { b[kContentAt + kHeadSize + 0x60] ^= 1; }, "IVFC master hash does not verify"},
      {"TMD signature", [](Bytes& b) { b[kTmdAt + 8] ^= 1; }, "TMD signature differs from the template's"},
      {"TMD content hash", [](Bytes& b) { b[kTmdHeaderAt + 0x9C4 + 20] ^= 1; }, "TMD content hash does not verify"},
      {"TMD info hash", [](Bytes& b) { b[kTmdHeaderAt + 0xA4] ^= 1; }, "TMD info records hash does not verify"},
      {"meta icon", [meta](Bytes& b) { b[meta + 0x400] ^= 1; }, "meta icon differs from the ExeFS icon"},
      {"meta fields", [meta](Bytes& b) { b[meta + 0x300] ^= 1; }, "meta differs from the template's outside the icon"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes spoilt = good;
    c.spoil(spoilt);
    EXPECT_EQ(checkCIA(spoilt, standIn()).message(), c.wantError);
  }
}

// The well-formedness check must find faults, or its pass means nothing.
TEST(CheckCiaWellFormed, FindsFaults) {
  // The certificates: CA at 0 (its signed data at 0x240), XS at 0x400 and
  // CP at 0x700 (theirs 0x140 in); name 0x44 and key type 0x40 into it.
  constexpr size_t kXsName = kCertsAt + 0x400 + 0x140 + 0x44;
  constexpr size_t kCpKeyType = kCertsAt + 0x700 + 0x140 + 0x40;
  // The ticket's signed data, and its content index 0x164 into it, whose
  // record's bitmap starts 0x2C in.
  constexpr size_t kTicketData = kTicketAt + 0x140;
  constexpr size_t kContentIndex = kTicketData + 0x164;
  // The extended header's access control info, and its copy in the access
  // descriptor.
  constexpr size_t kAci = kContentAt + 0x400, kAciCopy = kContentAt + 0x800;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* wantError;
  };
  const Case kCases[] = {
      {"unknown certificate signature type", [](Bytes& b) { b[kCertsAt + 3] = 0x09; },
       "certificate at 0 has an unknown signature type"},
      {"XS certificate renamed", [](Bytes& b) { b[kXsName + 9] = 'd'; },
       "certificate at 1024 is Root-CA00000003-XS0000000d (signature type 0x10004, key type 1), not "
       "Root-CA00000003-XS0000000c"},
      {"CP certificate with an ECC key", [](Bytes& b) { b[kCpKeyType + 3] = 2; },
       "certificate at 1792 is Root-CA00000003-CP0000000b (signature type 0x10004, key type 2), not "
       "Root-CA00000003-CP0000000b"},
      {"ticket signed with RSA-4096", [](Bytes& b) { b[kTicketAt + 3] = 0x03; },
       "ticket has signature type 0x10003, not 0x10004"},
      {"ticket issuer", [](Bytes& b) { b[kTicketData + 25] = 'd'; },
       "ticket is issued by \"Root-CA00000003-XS0000000d\", not \"Root-CA00000003-XS0000000c\""},
      {"ticket format version", [](Bytes& b) { b[kTicketData + 0x7C] = 0; }, "ticket has format version 0, not 1"},
      {"ticket for another title", [](Bytes& b) { b[kTicketData + 0x9C + 7] ^= 1; },
       "ticket names another title than the TMD"},
      {"ticket content index longer than the ticket", [](Bytes& b) { b[kContentIndex + 7] = 0xAD; },
       "ticket content index header is malformed"},
      {"ticket content index of another section type", [](Bytes& b) { b[kContentIndex + 0x25] = 2; },
       "ticket content index section is malformed"},
      {"ticket names content 1", [](Bytes& b) { b[kContentIndex + 0x2C] = 0x40; },
       "ticket content index does not name exactly the TMD's content 0"},
      {"ticket names contents 0 and 1", [](Bytes& b) { b[kContentIndex + 0x2C] = 0xC0; },
       "ticket content index does not name exactly the TMD's content 0"},
      {"ticket's record starts at index 8", [](Bytes& b) { b[kContentIndex + 0x2B] = 8; },
       "ticket content index does not name exactly the TMD's content 0"},
      {"TMD signed with RSA-2048 and SHA-1", [](Bytes& b) { b[kTmdAt + 3] = 0x01; },
       "TMD has signature type 0x10001, not 0x10004"},
      {"TMD issuer", [](Bytes& b) { b[kTmdHeaderAt + 25] = 'd'; },
       "TMD is issued by \"Root-CA00000003-CP0000000d\", not \"Root-CA00000003-CP0000000b\""},
      {"TMD lists 2 contents", [](Bytes& b) { b[kTmdHeaderAt + 0x9F] = 2; }, "TMD lists 2 contents, not 1"},
      {"TMD info record over 2 chunks", [](Bytes& b) { b[kTmdHeaderAt + 0xC7] = 2; },
       "TMD content info record 0 does not cover the one content"},
      {"NCCH of another program", [](Bytes& b) { b[kContentAt + 0x118] ^= 1; },
       "NCCH program id is not the TMD's title"},
      {"access descriptor allows other services", [](Bytes& b) { b[kAciCopy + 0x60] ^= 1; },
       "extended header's access control info differs from its access descriptor's copy"},
      {"extended header of another program",
       [](Bytes& b) {
         b[kAci] ^= 1;
         b[kAciCopy] ^= 1;
       },
       "extended header names another program than the NCCH"},
      // The ARM11 flags byte, 0x0E in: the copy's two low bits are the set
      // of ideal processors allowed, its other bits the extended header's.
      {"access descriptor allows processors 0 and 1", [](Bytes& b) { b[kAciCopy + 0x0E] |= 0x02; }, ""},
      {"access descriptor allows no ideal processor", [](Bytes& b) { b[kAciCopy + 0x0E] &= 0xFC; },
       "extended header asks for ideal processor 0, which its access descriptor does not allow (it allows 0x0), "
       "so a 3DS refuses to start the title"},
      {"extended header asks for processor 1", [](Bytes& b) { b[kAci + 0x0E] |= 0x01; },
       "extended header asks for ideal processor 1, which its access descriptor does not allow (it allows 0x1), "
       "so a 3DS refuses to start the title"},
      {"access descriptor with another affinity mask", [](Bytes& b) { b[kAciCopy + 0x0E] ^= 0x08; },
       "extended header's access control info differs from its access descriptor's copy"},
      {"TMD without a save data size", [](Bytes& b) { putLe32(b, kTmdHeaderAt + 0x5A, 0); },
       "TMD save data size is 0 bytes, not the extended header's 524288"},
      // The one little-endian field of the TMD, written as the others are.
      {"TMD save data size big-endian", [](Bytes& b) { putBe32(b, kTmdHeaderAt + 0x5A, 0x80000); },
       "TMD save data size is 2048 bytes, not the extended header's 524288"},
      {"extended header asks for more save data", [](Bytes& b) { b[kContentAt + 0x200 + 0x1C2] = 0x10; },
       "TMD save data size is 524288 bytes, not the extended header's 1048576"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes spoilt = standIn();
    c.spoil(spoilt);
    EXPECT_EQ(checkCiaWellFormed(spoilt).message(), c.wantError);
  }
}

}  // namespace
}  // namespace corvane
