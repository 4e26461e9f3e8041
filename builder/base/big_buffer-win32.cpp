#include <cstdlib>

#include "base/big_buffer.h"

namespace corvane::detail {

// The ordinary heap. Windows hands out large pages only to a process that
// holds the "lock pages in memory" privilege (SeLockMemoryPrivilege), which
// an administrator must grant by policy and which players' accounts do not
// have; without it VirtualAlloc with MEM_LARGE_PAGES fails, so there is no
// cheaper memory to ask for.
uint8_t* allocateBig(size_t size, size_t& capacity) noexcept {
  void* block = std::malloc(size);
  if (block == nullptr) return nullptr;
  capacity = size;
  return static_cast<uint8_t*>(block);
}

void releaseBig(uint8_t* block, size_t) noexcept { std::free(block); }

}  // namespace corvane::detail
