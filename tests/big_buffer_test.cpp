#include "base/big_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <errno.h>
#include <sys/mman.h>
#endif

namespace corvane {
namespace {

// Byte i of a filled buffer: differs from its neighbours and from the
// bytes at the same place of other pages, so a lost or shifted page shows.
uint8_t pattern(size_t i, uint8_t seed) { return static_cast<uint8_t>(i * 131 + i / 4096 + seed); }

void fill(BigBuffer& b, uint8_t seed) {
  for (size_t i = 0; i < b.size(); ++i) b.data()[i] = pattern(i, seed);
}

// The first bytes of `b` that do not hold the pattern, as an index, or
// `upTo` when all of [0, upTo) do.
size_t firstWrong(const BigBuffer& b, size_t upTo, uint8_t seed) {
  for (size_t i = 0; i < upTo; ++i) {
    if (b.data()[i] != pattern(i, seed)) return i;
  }
  return upTo;
}

TEST(BigBuffer, EmptyUntilSized) {
  BigBuffer b;
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.begin(), b.end());
  ASSERT_TRUE(b.resize(0));
  EXPECT_TRUE(b.empty());
}

// Each size writable to its last byte, around the page sizes where the
// memory is laid out and rounded.
TEST(BigBuffer, EveryByteWritable) {
  const size_t kSizes[] = {1, 4095, 4096, 4097, (size_t{2} << 20) - 1, size_t{2} << 20,
                           (size_t{2} << 20) + 1, size_t{9} << 20};
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    BigBuffer b;
    ASSERT_TRUE(b.resize(size));
    EXPECT_EQ(b.size(), size);
    EXPECT_FALSE(b.empty());
    EXPECT_EQ(b.end() - b.begin(), static_cast<std::ptrdiff_t>(size));
    fill(b, 1);
    EXPECT_EQ(firstWrong(b, size, 1), size);
  }
}

// Filled at its first size, then resized through the others: the bytes up
// to the shortest size survive, and the last size is writable throughout.
TEST(BigBuffer, ResizeKeepsTheBytesItHeld) {
  struct Case {
    const char* name;
    std::vector<size_t> sizes;
  };
  const Case kCases[] = {
      {"grown past its block", {5000, size_t{5} << 20}},
      {"grown from a huge page to several", {(size_t{2} << 20) + 7, size_t{7} << 20}},
      {"shrunk", {size_t{3} << 20, 100}},
      {"same size", {4096, 4096}},
      {"shrunk, then grown back inside its block", {size_t{3} << 20, 10, size_t{1} << 20}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BigBuffer b;
    ASSERT_TRUE(b.resize(c.sizes.front()));
    fill(b, 2);
    for (size_t size : c.sizes) ASSERT_TRUE(b.resize(size));
    const size_t kept = *std::min_element(c.sizes.begin(), c.sizes.end());
    EXPECT_EQ(b.size(), c.sizes.back());
    EXPECT_EQ(firstWrong(b, kept, 2), kept);
    fill(b, 3);
    EXPECT_EQ(firstWrong(b, b.size(), 3), b.size());
  }
}

TEST(BigBuffer, NoMemoryLeavesItAsItWas) {
  BigBuffer b;
  ASSERT_TRUE(b.resize(1000));
  fill(b, 5);
  const uint8_t* before = b.data();
  for (size_t size : {SIZE_MAX, SIZE_MAX / 2}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(b.resize(size));
    EXPECT_EQ(b.size(), 1000u);
    EXPECT_EQ(b.data(), before);
    EXPECT_EQ(firstWrong(b, 1000, 5), 1000u);
  }
}

TEST(BigBuffer, MovesHandOverTheBlock) {
  BigBuffer a;
  ASSERT_TRUE(a.resize(5000));
  fill(a, 6);
  const uint8_t* block = a.data();

  BigBuffer b(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(b.data(), block);
  EXPECT_EQ(b.size(), 5000u);

  BigBuffer c;
  ASSERT_TRUE(c.resize(300));
  c = std::move(b);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(c.data(), block);
  EXPECT_EQ(firstWrong(c, 5000, 6), 5000u);

  BigBuffer& alias = c;
  c = std::move(alias);
  EXPECT_EQ(c.data(), block);
  EXPECT_EQ(firstWrong(c, 5000, 6), 5000u);

  // A moved-from buffer is usable again.
  ASSERT_TRUE(a.resize(10));
  fill(a, 7);
  EXPECT_EQ(firstWrong(a, 10, 7), 10u);
}

#if defined(__SANITIZE_ADDRESS__)
// The block behind a buffer is larger than the buffer; under
// AddressSanitizer a read past the buffer's end must stop the program as a
// read past a heap block does, also after the buffer shrank.
TEST(BigBufferDeathTest, ReadPastTheEndIsCaught) {
  BigBuffer b;
  ASSERT_TRUE(b.resize(1000));
  const volatile uint8_t* p = b.data();
  EXPECT_DEATH((void)p[1000], "use-after-poison");
  ASSERT_TRUE(b.resize(10));
  EXPECT_DEATH((void)p[10], "use-after-poison");
  EXPECT_EQ(p[9], p[9]);  // the bytes it still holds stay readable
}
#endif

#ifndef _WIN32
// Whether [p, p + n) is mapped in this process: msync refuses an unmapped
// range with ENOMEM, and touches nothing in a mapped one.
bool mapped(const uint8_t* p, size_t n) {
  void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{4095});
  return ::msync(page, n, MS_ASYNC) == 0 || errno != ENOMEM;
}

// The memory goes back to the system when its owner goes, when it is
// replaced by a move and when a grown buffer leaves its old block; a
// release done twice, or not at all, would show here.
TEST(BigBuffer, GivesItsMemoryBack) {
  const size_t kSize = size_t{4} << 20;
  const uint8_t* first = nullptr;
  {
    BigBuffer b;
    ASSERT_TRUE(b.resize(kSize));
    first = b.data();
    EXPECT_TRUE(mapped(first, kSize));
  }
  EXPECT_FALSE(mapped(first, kSize));

  BigBuffer kept;
  ASSERT_TRUE(kept.resize(kSize));
  const uint8_t* replaced = kept.data();
  BigBuffer other;
  ASSERT_TRUE(other.resize(kSize));
  const uint8_t* moved = other.data();
  kept = std::move(other);
  EXPECT_FALSE(mapped(replaced, kSize));
  EXPECT_TRUE(mapped(moved, kSize));

  const uint8_t* small = kept.data();
  ASSERT_TRUE(kept.resize(kSize * 2));
  EXPECT_NE(kept.data(), small);
  EXPECT_FALSE(mapped(small, kSize));
}

// Memory in huge pages must start on their boundary: a block that starts
// anywhere else gets small pages at both ends, and the first-touch cost
// the buffer is there to avoid comes back for them.
TEST(BigBuffer, StartsOnAHugePage) {
  for (size_t size : {size_t{1}, size_t{3} << 20, size_t{95} << 20}) {
    SCOPED_TRACE(size);
    BigBuffer b;
    ASSERT_TRUE(b.resize(size));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % (size_t{2} << 20), 0u);
  }
}
#endif

}  // namespace
}  // namespace corvane
