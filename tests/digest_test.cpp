#include "base/digest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixtures/builder_exe.h"
#include "fixtures/files.h"
#include "lib/demo_rom.h"

namespace corvane {
namespace {

using fixtures::ScratchDir;
using fixtures::readFile;
using fixtures::writeFile;

// The digest in hexadecimal, or the failure that kept it from being made.
template <size_t N>
std::string hex(const Result<std::array<uint8_t, N>>& d) {
  return d ? hexDigits(*d) : "failed: " + d.error().message();
}

struct Vector {
  const char* name;
  std::string input;
  const char* wantSha1;
  const char* wantSha256;
};

// The FIPS 180 test vectors.
const Vector kVectors[] = {
    {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

TEST(Digest, OneShotVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(hex(sha1(asBytes(v.input))), v.wantSha1);
    EXPECT_EQ(hex(sha256(asBytes(v.input))), v.wantSha256);
  }
}

TEST(Digest, StreamingMatchesOneShot) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    Sha256 h;
    ByteView rest = asBytes(v.input);
    // Pieces of 1, 2, 3, ... bytes, so that no write lines up with a block.
    for (size_t n = 1; !rest.empty(); ++n) {
      size_t k = n < rest.size() ? n : rest.size();
      WriteResult r = h.write(rest.first(k));
      EXPECT_EQ(r.count, static_cast<int64_t>(k));
      EXPECT_FALSE(r.error);
      rest = rest.subspan(k);
    }
    EXPECT_EQ(hex(h.finish()), v.wantSha256);
  }
}

TEST(Digest, MillionAsInUnevenPieces) {
  const Bytes as(1000000, 'a');
  Sha256 h;
  ByteView rest = as;
  // Piece lengths that straddle 64-byte blocks in every way, empty ones included.
  const size_t kLengths[] = {0, 1, 63, 64, 65, 4095, 4097, 100000, 7};
  for (size_t i = 0; !rest.empty(); ++i) {
    size_t k = kLengths[i % std::size(kLengths)];
    if (k > rest.size()) k = rest.size();
    EXPECT_EQ(h.write(rest.first(k)).count, static_cast<int64_t>(k));
    rest = rest.subspan(k);
  }
  EXPECT_EQ(hex(h.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Digest, FinishStartsOver) {
  Sha256 h;
  (void)h.write(asBytes("abc"));
  EXPECT_EQ(hex(h.finish()), kVectors[1].wantSha256);
  // Nothing written since: the digest of no input.
  EXPECT_EQ(hex(h.finish()), kVectors[0].wantSha256);
  (void)h.write(asBytes("abc"));
  EXPECT_EQ(hex(h.finish()), kVectors[1].wantSha256);
}

TEST(Digest, ResetForgetsEarlierWrites) {
  Sha256 h;
  (void)h.write(asBytes("something else first"));
  h.reset();
  (void)h.write(asBytes("abc"));
  EXPECT_EQ(hex(h.finish()), kVectors[1].wantSha256);
}

#ifndef _WIN32
// Left to itself, libcrypto reads the configuration file that OPENSSL_CONF
// names, or its own compiled-in one. A configuration that activates only the
// legacy provider, as FIPS and crypto-policy set-ups do in their own ways,
// leaves no SHA-256 in the default context; a file that does not exist
// makes the configuration fail to load. The builder reads neither: with
// each, it writes what it writes with none named.
TEST(Digest, SystemConfigurationIsIgnored) {
  ScratchDir dir("openssl conf");
  writeFile(dir / "legacy-only.cnf", asBytes("openssl_conf = init\n"
                                             "[init]\n"
                                             "providers = providers\n"
                                             "[providers]\n"
                                             "legacy = legacy\n"
                                             "[legacy]\n"
                                             "activate = 1\n"));
  struct Case {
    const char* name;
    std::string conf;  // empty: none named
  };
  const Case kCases[] = {
      {"none named", ""},
      {"the legacy provider only", pathText(dir / "legacy-only.cnf")},
      {"a missing file", pathText(dir / "missing.cnf")},
  };
  const char* earlier = std::getenv("OPENSSL_CONF");
  const std::string restore = earlier != nullptr ? earlier : "";
  const Bytes rom = makeDemoRom();
  Bytes want;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = dir / c.name;
    std::filesystem::create_directory(folder);
    writeFile(folder / "rom.nds", rom);
    if (c.conf.empty()) {
      unsetenv("OPENSSL_CONF");
    } else {
      setenv("OPENSSL_CONF", c.conf.c_str(), 1);
    }
    const fixtures::runResult r = fixtures::runBuilderExe({"--no-pause", pathText(folder / "rom.nds")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const Bytes cia = readFile(folder / "Corvane.cia");
    EXPECT_FALSE(cia.empty());
    if (want.empty()) {
      want = cia;
    } else {
      EXPECT_TRUE(cia == want) << "the CIA differs from the one made with no configuration named";
    }
  }
  if (earlier != nullptr) {
    setenv("OPENSSL_CONF", restore.c_str(), 1);
  } else {
    unsetenv("OPENSSL_CONF");
  }
}
#endif

}  // namespace
}  // namespace corvane
