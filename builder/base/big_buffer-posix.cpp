#include <sys/mman.h>

#include <cstdint>

#include "base/big_buffer.h"

namespace corvane::detail {
namespace {

// The size of a transparent huge page on x86-64 and of the common arm64
// configuration. A block is laid out on this boundary and rounded up to it,
// so that every part of it can be a huge page, not only its middle.
constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

uint8_t* allocateBig(size_t size, size_t& capacity) noexcept {
  if (size > SIZE_MAX - 2 * kHugePage) return nullptr;
  const size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
  // An anonymous mapping, not the heap: the heap would hand out memory in
  // pages of 4 KiB, each a fault of its own on first touch. Mapped one huge
  // page more than asked, then trimmed to start on a huge page boundary.
  const size_t mapped = length + kHugePage;
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uint8_t* const start = static_cast<uint8_t*>(raw);
  const uintptr_t at = reinterpret_cast<uintptr_t>(start);
  const size_t head = (kHugePage - at % kHugePage) % kHugePage;
  if (head > 0) ::munmap(start, head);
  if (kHugePage - head > 0) ::munmap(start + head + length, kHugePage - head);
  uint8_t* const block = start + head;
  // A system without transparent huge pages, or with them switched off,
  // refuses the advice; the mapping then works as it is, in small pages.
  (void)::madvise(block, length, MADV_HUGEPAGE);
  capacity = length;
  return block;
}

void releaseBig(uint8_t* block, size_t capacity) noexcept { ::munmap(block, capacity); }

}  // namespace corvane::detail
