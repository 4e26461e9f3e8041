#include "lib/dsrom.h"
#include "lib/writers.h"
#include "romfs/ivfc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {


// Keeps the first `headSize` bytes written and those from `tailFrom` on.
class SkippingWriter : public Writer {
 public:
  SkippingWriter(size_t headSize, size_t tailFrom) : headSize_(headSize), tailFrom_(tailFrom) {}
  WriteResult write(ByteView data) override {
    const size_t end = at_ + data.size();
    if (at_ < headSize_) {
      size_t k = std::min(end, headSize_) - at_;
      head.insert(head.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(k));
    }
    if (end > tailFrom_) {
      size_t skip = at_ < tailFrom_ ? tailFrom_ - at_ : 0;
      tail.insert(tail.end(), data.begin() + static_cast<ptrdiff_t>(skip), data.end());
    }
    at_ = end;
    return {static_cast<int64_t>(data.size()), Error()};
  }
  Bytes head;
  Bytes tail;

 private:
  size_t headSize_;
  size_t tailFrom_;
  size_t at_ = 0;
};

// The SHA-256 of one 4096-byte block made of `data` and zeros after it.
Bytes blockDigest(ByteView data) {
  Bytes block(4096, 0);
  putBytes(block, 0, data);
  Sha256Digest d = *sha256(block);
  return Bytes(d.begin(), d.end());
}

bool allZero(const Bytes& b, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// Two whole blocks and a partial one in one write: the count is the whole
// input, and the partial block is hashed with its zero fill at the finish.
TEST(BlockHasher, TakesEveryByte) {
  blockHasher h = newBlockHasher(4096);
  const Bytes data = placeholderBytes(1, 10000);
  WriteResult r = h.write(data);
  EXPECT_EQ(r.count, 10000);
  EXPECT_FALSE(r.error);
  const ByteView v(data);
  Bytes want = blockDigest(v.subspan(0, 4096));
  for (ByteView block : {v.subspan(4096, 4096), v.subspan(8192)}) {
    const Bytes d = blockDigest(block);
    want.insert(want.end(), d.begin(), d.end());
  }
  EXPECT_EQ(*h.finish(), want);
}

TEST(BlockHasher, BlockLengths) {
  struct Case {
    const char* name;
    size_t length;
    size_t wantDigests;
  };
  const Case kCases[] = {
      {"empty", 0, 0},
      {"one byte", 1, 1},
      {"exactly one block", 4096, 1},
      {"one byte more", 4097, 2},
      {"exactly three blocks", 3 * 4096, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes data = placeholderBytes(1, c.length);
    Bytes sums = *hashBlocks(data, 4096);
    ASSERT_EQ(sums.size(), 32 * c.wantDigests);
    for (size_t i = 0; i < c.wantDigests; ++i) {
      size_t len = std::min<size_t>(4096, c.length - 4096 * i);
      EXPECT_EQ(slice(sums, 32 * i, 32), blockDigest(ByteView(data).subspan(4096 * i, len))) << "block " << i;
    }
  }
}

TEST(BlockHasher, DigestsDoNotDependOnHowTheInputIsCut) {
  const Bytes data = placeholderBytes(1, 5 * 4096 + 17);
  const Bytes want = *hashBlocks(data, 4096);
  // Cuts that complete a block across many writes, several blocks in one
  // write, and empty writes.
  const std::vector<size_t> kCuts[] = {{1}, {4095, 2}, {0, 3 * 4096 + 5}, {100, 9000, 0, 1}};
  for (const std::vector<size_t>& cuts : kCuts) {
    SCOPED_TRACE(::testing::PrintToString(cuts));
    blockHasher h = newBlockHasher(4096);
    ByteView rest = data;
    for (size_t i = 0; !rest.empty(); ++i) {
      size_t k = std::min(cuts[i % cuts.size()], rest.size());
      EXPECT_EQ(h.write(rest.first(k)).count, static_cast<int64_t>(k));
      rest = rest.subspan(k);
    }
    EXPECT_EQ(*h.finish(), want);
  }
}

// A list of views and zero runs hashed in runs of whole blocks on several
// threads gives the digests of its bytes hashed in one go, whether the runs
// are cut inside a piece, on a piece's edge or inside a zero run.
TEST(BlockHasher, TogetherOnThreadsAsInOneGo) {
  const Bytes a = placeholderBytes(1, 3 * 4096 + 100), b = placeholderBytes(2, 4096), c = placeholderBytes(3, 5);
  pieces list;
  list.add(a);
  list.zero(2 * 4096 + 7);
  list.add(b);
  list.add(ByteView());
  list.add(c);
  list.zero(9000);
  Bytes flat;
  for (const piece& p : list.parts()) {
    if (p.data) flat.insert(flat.end(), p.data->begin(), p.data->end());
    else flat.insert(flat.end(), static_cast<size_t>(p.zeros), 0);
  }
  const Bytes want = *hashBlocks(flat, 4096);
  for (size_t parts : {1, 2, 3, 5, 9, 100}) {
    SCOPED_TRACE(parts);
    EXPECT_EQ(*hashBlocksTogether(list, 4096, parts), want);
  }
  EXPECT_TRUE(hashBlocksTogether(pieces(), 4096, 3)->empty());
}

TEST(BlockHasher, FinishStartsOver) {
  blockHasher h = newBlockHasher(16);
  const Bytes data = placeholderBytes(1, 20);
  (void)h.write(data);
  Bytes first = *h.finish();
  EXPECT_EQ(first.size(), 64u);
  // Nothing of the partial block is left over for the next finish.
  EXPECT_TRUE(h.finish()->empty());
  (void)h.write(data);
  EXPECT_EQ(*h.finish(), first);
}

TEST(BlockHasher, BlocksLargerThanTheZeroBlock) {
  // The fill of a partial last block is written from the 64 KiB zero block
  // in several writes.
  const Bytes data = placeholderBytes(1, 10);
  Bytes block(200000, 0);
  putBytes(block, 0, data);
  Sha256Digest want = *sha256(block);
  EXPECT_EQ(*hashBlocks(data, 200000), Bytes(want.begin(), want.end()));
}

struct WantTree {
  int64_t masterLength;
  int64_t level1Length;
  int64_t level2Offset;
  int64_t level2Length;
  int64_t level3Offset;
  int64_t headerBuffer;  // the header and the master hash
  int64_t hashRegion;    // the header buffer filled out to a media unit
  int64_t imageSize;
};

// Checks `r` against `want`: the header fields in `head`, the image's first
// 4096 bytes; the master hash, which fills the header buffer and nothing
// after it; the hash region, a copy of the image's start; the image's size.
void expectHeader(const ivfcResult& r, const Bytes& head, int64_t level3Size, const WantTree& want) {
  ASSERT_GE(head.size(), 4096u);
  EXPECT_EQ(asText(ByteView(head).first(4)), "IVFC");
  EXPECT_EQ(le32(head, 0x04), 0x10000u);
  EXPECT_EQ(le32(head, 0x08), static_cast<uint32_t>(want.masterLength));
  const uint64_t kLevels[3][2] = {
      {0, static_cast<uint64_t>(want.level1Length)},
      {static_cast<uint64_t>(want.level2Offset), static_cast<uint64_t>(want.level2Length)},
      {static_cast<uint64_t>(want.level3Offset), static_cast<uint64_t>(level3Size)},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    const uint64_t at = 0x0C + 0x18 * static_cast<uint64_t>(i);
    EXPECT_EQ(le64(head, at), kLevels[i][0]);
    EXPECT_EQ(le64(head, at + 8), kLevels[i][1]);
    EXPECT_EQ(le32(head, at + 16), 12u);
    EXPECT_EQ(le32(head, at + 20), 0u);
  }
  EXPECT_EQ(le32(head, 0x54), 0x5Cu);
  EXPECT_EQ(le32(head, 0x58), 0u);
  EXPECT_EQ(le32(head, 0x5C), 0u);

  const size_t buffer = static_cast<size_t>(want.headerBuffer);
  // The last digest of the master hash ends the header buffer (a digest is
  // never all zeros); the rest of the first block is zeros.
  EXPECT_FALSE(allZero(head, buffer - 32, buffer));
  EXPECT_TRUE(allZero(head, buffer, 4096));
  EXPECT_EQ(static_cast<int64_t>(r.hashRegion.size()), want.hashRegion);
  EXPECT_EQ(r.hashRegion, slice(head, 0, static_cast<size_t>(want.hashRegion)));
  EXPECT_EQ(r.image.size(), want.imageSize);
}

TEST(Ivfc, SmallImages) {
  struct Case {
    const char* name;
    size_t level3Size;
  };
  // The two-file image and the one-file image of the RomFS builder, and the
  // edges of one block.
  const Case kCases[] = {
      {"two files", 229},
      {"placeholder.txt", 174},
      {"exactly one block", 4096},
      {"one byte more", 4097},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes level3Bytes = placeholderBytes(1, c.level3Size);
    pieces level3;
    level3.add(level3Bytes);
    ivfcResult r = *buildIVFC(level3);
    const Bytes image = collect(r.image);

    const size_t blocks3 = (c.level3Size + 4095) / 4096;
    Bytes level2;
    for (size_t i = 0; i < blocks3; ++i) {
      size_t len = std::min<size_t>(4096, c.level3Size - 4096 * i);
      Bytes d = blockDigest(ByteView(level3Bytes).subspan(4096 * i, len));
      level2.insert(level2.end(), d.begin(), d.end());
    }
    const Bytes level1 = blockDigest(level2);
    const Bytes master = blockDigest(level1);

    // Level 2 fits in one block, so every level above holds one digest.
    const int64_t level2Length = static_cast<int64_t>(level2.size());
    expectHeader(r, image, static_cast<int64_t>(c.level3Size),
                 {32, 32, 4096, level2Length, 8192, 128, 512, 4 * 4096 + (blocks3 > 1 ? 4096 : 0)});
    ASSERT_EQ(r.image.size(), static_cast<int64_t>(image.size()));
    // Header buffer, level 3 at 4096, then level 1 and level 2 each on the next block.
    const size_t level3At = 4096;
    const size_t level1At = 4096 + 4096 * blocks3;
    const size_t level2At = level1At + 4096;
    ASSERT_EQ(image.size(), level2At + 4096);
    EXPECT_EQ(slice(image, 0x60, 32), master);
    EXPECT_TRUE(allZero(image, 0x80, level3At));
    EXPECT_EQ(slice(image, level3At, c.level3Size), level3Bytes);
    EXPECT_TRUE(allZero(image, level3At + c.level3Size, level1At));
    EXPECT_EQ(slice(image, level1At, 32), level1);
    EXPECT_TRUE(allZero(image, level1At + 32, level2At));
    EXPECT_EQ(slice(image, level2At, level2.size()), level2);
    EXPECT_TRUE(allZero(image, level2At + level2.size(), image.size()));
    // The hash region is the header buffer (128 bytes) and zeros to 512.
    EXPECT_EQ(r.hashRegion.size(), 512u);
    EXPECT_EQ(r.hashRegion, slice(image, 0, 512));
  }
}

TEST(Ivfc, ManySmallPiecesGiveTheSameImageAsOnePiece) {
  const Bytes bytes = placeholderBytes(1, 3 * 4096 + 1000);
  pieces one;
  one.add(bytes);
  // Pieces of every length from 1 up, and zero runs standing for the zero
  // bytes of the copy below.
  Bytes withZeros = bytes;
  pieces many;
  size_t at = 0;
  for (size_t n = 1; at < bytes.size(); ++n) {
    size_t k = std::min(n, bytes.size() - at);
    if (n % 5 == 0) {
      for (size_t i = at; i < at + k; ++i) withZeros[i] = 0;
      many.zero(static_cast<int64_t>(k));
    } else {
      many.add(ByteView(bytes).subspan(at, k));
    }
    at += k;
  }
  pieces oneZeros;
  oneZeros.add(withZeros);
  ivfcResult a = *buildIVFC(oneZeros);
  ivfcResult b = *buildIVFC(many);
  EXPECT_EQ(collect(a.image), collect(b.image));
  EXPECT_EQ(a.hashRegion, b.hashRegion);
  // The level-3 list is only read.
  EXPECT_EQ(many.size(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(collect(many), withZeros);
  EXPECT_NE(collect(buildIVFC(one)->image), collect(a.image));
}

TEST(Ivfc, GameSizedImage) {
  // 100,125,812 bytes, the level-3 image of the unchanged game: level 1 then
  // spans two blocks, so the master hash holds two digests and the header
  // buffer outgrows 128 bytes. Zero runs keep the test light on memory.
  pieces level3;
  const Bytes head = placeholderBytes(1, 26592);
  level3.add(head);
  level3.zero(100125812 - 26592);
  ivfcResult r = *buildIVFC(level3);

  const size_t level1At = 4096 + 100126720;  // level 3 rounded up to 24,445 blocks
  // Keep the header block and the two levels; skip the level-3 image.
  SkippingWriter w(4096, level1At);
  WriteResult wr = r.image.WriteTo(w);
  EXPECT_EQ(wr.count, 100921344);
  EXPECT_EQ(r.image.size(), 100921344);
  const Bytes& head4096 = w.head;
  expectHeader(r, head4096, 100125812, {64, 6112, 8192, 782240, 790528, 160, 512, 100921344});
  EXPECT_EQ(r.hashRegion, slice(head4096, 0, 512));
  EXPECT_TRUE(allZero(head4096, 160, 4096));

  const Bytes level1 = slice(w.tail, 0, 6112);
  const Bytes level2 = slice(w.tail, 8192, 782240);  // level 1 takes two blocks
  EXPECT_EQ(w.tail.size(), 8192u + 782336u);  // level 2 rounded up to 191 blocks
  EXPECT_EQ(slice(level2, 0, 32), blockDigest(ByteView(head).first(4096)));
  // The last, partial level-3 block is all zeros.
  EXPECT_EQ(slice(level2, 782240 - 32, 32), blockDigest({}));
  EXPECT_EQ(slice(level1, 6112 - 32, 32), blockDigest(ByteView(level2).subspan(190 * 4096)));
  EXPECT_EQ(slice(head4096, 0x60, 32), blockDigest(ByteView(level1).first(4096)));
  EXPECT_EQ(slice(head4096, 0x80, 32), blockDigest(ByteView(level1).subspan(4096)));
}

}  // namespace
}  // namespace corvane
