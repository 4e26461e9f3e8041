/*
 * Checks the list of byte views, owned buffers and zero runs that WriteTo sends out in order. The
 * recordingWriter notes the bytes and the size of each write and can fail at a chosen one, so the
 * tests see both the stream and how it was cut up. size() gives the stream's length without
 * writing it.
 */
#include "lib/writers.h"
#include "romfs/pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {


// The writer must not be called at all, not even with an empty write.
TEST(Pieces, EmptyListWritesNothing) {
  pieces p;
  recordingWriter w;
  WriteResult r = p.WriteTo(w);
  EXPECT_EQ(p.size(), 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(w.sizes.empty());
}

// A negative length is ignored and does not shrink the list.
TEST(Pieces, ZeroRunsOfNothingAddNoPiece) {
  pieces p;
  p.zero(0);
  p.zero(-5);
  EXPECT_EQ(p.size(), 0);
  EXPECT_TRUE(p.parts().empty());
}

// Padding counts from the list's whole size: 100 goes up to 128, the next multiple of 64, with 28
// zeros.
TEST(Pieces, PadTo) {
  struct Case {
    const char* name;
    int64_t start;
    int64_t n;
    int64_t wantZeros;
  };
  const Case kCases[] = {
      {"empty list", 0, 4096, 0},
      {"already a multiple", 4096, 4096, 0},
      {"one past a multiple", 4097, 4096, 4095},
      {"100 to 64", 100, 64, 28},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    pieces p;
    p.zero(c.start);
    size_t before = p.parts().size();
    p.padTo(c.n);
    EXPECT_EQ(p.size(), c.start + c.wantZeros);
    // Padding is a piece of its own even right after another zero run, not merged into it.
    EXPECT_EQ(p.parts().size(), before + (c.wantZeros > 0 ? 1 : 0));
  }
}

// An empty view keeps its descriptor, unlike zero(0), so the number of parts says nothing about
// the number of bytes.
TEST(Pieces, EmptyViewMakesAPieceButNoBytes) {
  pieces p;
  p.add(ByteView());
  EXPECT_EQ(p.parts().size(), 1u);
  EXPECT_EQ(p.size(), 0);
  recordingWriter w;
  EXPECT_EQ(p.WriteTo(w).count, 0);
  EXPECT_TRUE(w.bytes.empty());
}

TEST(Pieces, LongZeroRunIsWrittenInBlocks) {
  pieces p;
  p.zero(2 * 65536 + 100);
  recordingWriter w;
  WriteResult r = p.WriteTo(w);
  EXPECT_EQ(r.count, 2 * 65536 + 100);
  EXPECT_EQ(w.sizes, (std::vector<int64_t>{65536, 65536, 100}));
  EXPECT_EQ(w.bytes, Bytes(2 * 65536 + 100, 0));
}

TEST(Pieces, FailingWriteStopsTheStream) {
  const Bytes a = {1, 2, 3}, b = {4, 5, 6, 7}, c = {8};
  pieces p;
  p.add(a);
  p.add(b);
  p.add(c);
  // The second write fails after taking 2 of its 4 bytes. Those count, so the result is 3 + 2 = 5.
  recordingWriter w(/*failAt=*/2, /*failCount=*/2);
  WriteResult r = p.WriteTo(w);
  EXPECT_EQ(r.count, 3 + 2);
  EXPECT_EQ(r.error.message(), "write failed on purpose");
  EXPECT_EQ(w.sizes.size(), 2u);  // the third piece never reached the writer
}

// A failure between blocks of one run must stop the run itself: the third block is never tried.
TEST(Pieces, FailureInsideAZeroRun) {
  pieces p;
  p.zero(3 * 65536);
  recordingWriter w(/*failAt=*/2, /*failCount=*/10);
  WriteResult r = p.WriteTo(w);
  EXPECT_EQ(r.count, 65536 + 10);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(w.sizes.size(), 2u);
}

TEST(Pieces, AddPiecesCopiesDescriptorsAndKeepsOwnedBuffersAlive) {
  const Bytes head = {9, 9};
  pieces p;
  p.add(head);
  {
    pieces q;
    // The list has to own this buffer, because the temporary is gone before anything is written.
    q.add(Bytes{1, 2, 3});
    q.zero(2);
    p.addPieces(q);
    EXPECT_EQ(q.size(), 5);
    EXPECT_EQ(q.parts().size(), 2u);
    recordingWriter wq;
    ASSERT_FALSE(q.WriteTo(wq).error);
    EXPECT_EQ(wq.bytes, (Bytes{1, 2, 3, 0, 0}));
  }
  // q is gone; the buffer it owned lives on in p.
  EXPECT_EQ(p.size(), 7);
  // Two writers show that writing does not use up the list.
  recordingWriter w1, w2;
  ASSERT_FALSE(p.WriteTo(w1).error);
  ASSERT_FALSE(p.WriteTo(w2).error);
  EXPECT_EQ(w1.bytes, (Bytes{9, 9, 1, 2, 3, 0, 0}));
  EXPECT_EQ(w1.bytes, w2.bytes);
}

// A multiple stays as it is, zero included. 8224 is 128.5 times 64, so it rises to 129 times 64,
// which is 8256.
TEST(Align, RoundsUpToMultiples) {
  EXPECT_EQ(align(0, 16), 0);
  EXPECT_EQ(align(1, 16), 16);
  EXPECT_EQ(align(16, 16), 16);
  EXPECT_EQ(align(8224, 64), 8256);
  EXPECT_EQ(align(4097, 4096), 8192);
}

}  // namespace
}  // namespace corvane
