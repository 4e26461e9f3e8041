/*
 * Checks how stored template files are looked up and unpacked. The first cases build a
 * templateStore from a name and bytes made in the test, with gzipped() and concat() producing the
 * streams, and compare what get() returns or the exact error text. The last case instead reads the
 * files built into the executable through templateFile() and hands them to the parsers.
 */
#include "main/templates.h"

#include <gtest/gtest.h>

#include "cia/cia.h"
#include "lib/gzip.h"
#include "rom/manifest.h"

namespace corvane {
namespace {

// The test's own inputs always compress; a failure shows as a test failure.
Bytes gzipped(ByteView data) {
  Result<Bytes> out = gzip(data);
  // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void; the
  // caller goes on with empty bytes.
  EXPECT_TRUE(out) << out.error().message();
  return out ? *out : Bytes();
}

const Bytes kText = {'C', 'o', 'r', 'v', 'a', 'n', 'e', '\n'};

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TemplateStore, MissingName) {
  const Bytes cia = gzipped(kText);
  // Only the name with .gz is stored, so the lookup below shows that get() matches names exactly
  // and does not try the suffix.
  templateStore store({{"template.cia.gz", cia}});
  Result<Bytes> r = store.get("template.cia");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "the builder is missing its template.cia (was it built with tools/make_builder?)");
}

TEST(TemplateStore, PlainFilesAreFreshCopies) {
  templateStore store({{"icon.smdh", kText}});
  Result<Bytes> a = store.get("icon.smdh");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, kText);
  (*a)[0] = 'X';
  // Read again after the first result was changed: the edit must not reach the stored bytes.
  Result<Bytes> b = store.get("icon.smdh");
  EXPECT_EQ(*b, kText);
}

TEST(TemplateStore, GzipStreams) {
  // A long run of one byte packs very small, so unpacking has to yield far more than it reads.
  const Bytes big(300000, 0x5A);
  const Bytes one = gzipped(kText);
  const Bytes cut(one.begin(), one.end() - 1);
  Bytes badCrc = one;
  badCrc[badCrc.size() - 8] ^= 1;  // the CRC-32 is the trailer's first word
  Bytes badLength = one;
  badLength[badLength.size() - 4] ^= 1;  // the length is its second
  Bytes badHeader = one;
  badHeader[0] = 0;

  struct Case {
    const char* name;
    std::string fileName;
    Bytes stored;
    Bytes want;
    std::string wantError;
  };
  const Case kCases[] = {
      {"one member", "a.gz", one, kText, ""},
      {"two members one after the other", "a.gz", concat(one, gzipped(big)), concat(kText, big), ""},
      {"cut by one byte", "a.gz", cut, {}, "gzip: unexpected end of stream"},
      {"wrong CRC-32", "a.gz", badCrc, {}, "gzip: incorrect data check"},
      {"wrong length", "a.gz", badLength, {}, "gzip: incorrect length check"},
      {"not a gzip header", "a.gz", badHeader, {}, "gzip: incorrect header check"},
      {"empty", "a.gz", {}, {}, "gzip: unexpected end of stream"},
      {"garbage after a member", "a.gz", concat(one, {1, 2, 3}), {}, "gzip: incorrect header check"},
      {"gzip under another name stays compressed", "a.bin", one, one, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    templateStore store({{c.fileName, c.stored}});
    Result<Bytes> r = store.get(c.fileName);
    // An empty wantError marks a case that must succeed; want is compared only then.
    if (c.wantError.empty()) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), c.wantError);
    }
  }
}

TEST(TemplateStore, GzipIsReproducible) {
  const Bytes a = gzipped(kText);
  EXPECT_EQ(a, gzipped(kText));
  // The fixed gzip header is 10 bytes, with the time stamp in bytes 4 to 7.
  ASSERT_GE(a.size(), 10u);
  EXPECT_EQ(le32(a, 4), 0u);  // no time stamp
}

// The files this executable was built with: present, and usable by the
// stages that read them.
TEST(EmbeddedTemplates, HoldWhatTheBuildNeeds) {
  Result<Bytes> smdh = templateFile("icon.smdh");
  ASSERT_TRUE(smdh) << smdh.error().message();
  EXPECT_EQ(smdh->size(), 14016u);
  Result<Bytes> cia = templateFile("template.cia.gz");
  ASSERT_TRUE(cia) << cia.error().message();
  EXPECT_TRUE(parseCIA(*cia));
  Result<Bytes> threedsx = templateFile("template.3dsx.gz");
  ASSERT_TRUE(threedsx);
  // A file still compressed would start with the gzip magic instead, so this also proves the
  // unpacking.
  EXPECT_EQ(asText(ByteView(*threedsx).first(4)), "3DSX");
  Result<Bytes> text = templateFile("manifest.txt");
  ASSERT_TRUE(text);
  EXPECT_TRUE(parseManifest(*text));
}

}  // namespace
}  // namespace corvane
