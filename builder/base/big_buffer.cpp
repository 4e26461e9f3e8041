#include "base/big_buffer.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace corvane {

BigBuffer::BigBuffer(BigBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

BigBuffer& BigBuffer::operator=(BigBuffer&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) detail::releaseBig(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

BigBuffer::~BigBuffer() {
  if (data_ != nullptr) detail::releaseBig(data_, capacity_);
}

bool BigBuffer::resize(size_t size) {
  if (size <= capacity_) {
    size_ = size;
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
  if (data_ != nullptr) detail::releaseBig(data_, capacity_);
  data_ = block;
  size_ = size;
  capacity_ = capacity;
  return true;
}

}  // namespace corvane
