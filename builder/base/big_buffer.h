// The owner of a buffer as large as a whole ROM.
//
// A fresh page costs its first touch: the kernel (and, in a virtual machine,
// the hypervisor behind it) hands it out one fault at a time. For 100 MB in
// pages of 4 KiB that is some 25,000 faults, which take longer than hashing
// the same bytes. Where the system offers it, the buffer therefore comes
// from memory that is handed out in large pages; see the platform files for
// how each system gets it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

/// A buffer of bytes that owns its memory and gives it back when it goes.
/// Moving leaves the source empty; it cannot be copied. New bytes are not
/// set to any value the caller may count on.
class BigBuffer {
 public:
  BigBuffer() noexcept = default;
  BigBuffer(BigBuffer&& other) noexcept;
  BigBuffer& operator=(BigBuffer&& other) noexcept;
  BigBuffer(const BigBuffer&) = delete;
  BigBuffer& operator=(const BigBuffer&) = delete;
  ~BigBuffer();

  /// Makes the buffer `size` bytes long, keeping the bytes it held up to
  /// the shorter of the two lengths. Returns false, leaving the buffer as
  /// it was, when the system has no memory for it.
  [[nodiscard]] bool resize(size_t size);

  uint8_t* data() noexcept { return data_; }
  const uint8_t* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  uint8_t* begin() noexcept { return data_; }
  uint8_t* end() noexcept { return data_ + size_; }
  const uint8_t* begin() const noexcept { return data_; }
  const uint8_t* end() const noexcept { return data_ + size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  // What the memory block holds: at least size_, rounded up as the
  // platform allocates.
  size_t capacity_ = 0;
};

namespace detail {
/// A block of at least `size` (> 0) bytes of fresh memory, its usable
/// length stored in `capacity`; null when there is no memory for it.
uint8_t* allocateBig(size_t size, size_t& capacity) noexcept;
/// Gives back a block that allocateBig returned with this capacity.
void releaseBig(uint8_t* block, size_t capacity) noexcept;
}  // namespace detail

}  // namespace corvane
