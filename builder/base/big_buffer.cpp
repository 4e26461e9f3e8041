#include "base/big_buffer.h"

#include <cstdint>
#include <cstring>
#include <utility>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace corvane {
namespace {

// A block is larger than the buffer in it (rounded up to whole pages), and
// its memory is not the heap's, so AddressSanitizer would let a read run
// past the buffer's end unseen. Under it the rest of the block is marked
// unreadable, as the space after a heap block is; the whole block is marked
// readable again before it goes back, since the system may hand the same
// addresses out again. Without the sanitizer these do nothing.
void markUsed(uint8_t* block, size_t size, size_t capacity) {
  ASAN_UNPOISON_MEMORY_REGION(block, size);
  ASAN_POISON_MEMORY_REGION(block + size, capacity - size);
}

void release(uint8_t* block, size_t capacity) {
  if (block == nullptr) return;
  ASAN_UNPOISON_MEMORY_REGION(block, capacity);
  detail::releaseBig(block, capacity);
}

}  // namespace

BigBuffer::BigBuffer(BigBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

BigBuffer& BigBuffer::operator=(BigBuffer&& other) noexcept {
  if (this != &other) {
    release(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

BigBuffer::~BigBuffer() { release(data_, capacity_); }

bool BigBuffer::resize(size_t size) {
  if (size <= capacity_) {
    size_ = size;
    markUsed(data_, size_, capacity_);
    return true;
  }
  // A buffer that grows (a file whose size was not known) grows by half
  // again, so that reading it costs a bounded number of copies.
  const size_t grown = capacity_ / 2 < SIZE_MAX - capacity_ ? capacity_ + capacity_ / 2 : SIZE_MAX;
  const size_t wanted = size > grown ? size : grown;
  size_t capacity = 0;
  uint8_t* block = detail::allocateBig(wanted, capacity);
  if (block == nullptr) return false;
  if (size_ > 0) std::memcpy(block, data_, size_);
  release(data_, capacity_);
  data_ = block;
  size_ = size;
  capacity_ = capacity;
  markUsed(data_, size_, capacity_);
  return true;
}

}  // namespace corvane
