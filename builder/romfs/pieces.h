// Piece lists: how every large output is described before it is written.
//
// A list is an ordered run of byte views and zero runs. Offsets are read off
// it while it is built, and it is then streamed into files and digests as
// often as needed; the output is never assembled in memory and zero runs
// are never allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/writer.h"

namespace corvane {

/// One element of a list: a view of bytes, or (without a view) `zeros` zero bytes.
struct piece {
  std::optional<ByteView> data;
  int64_t zeros = 0;
};

/// The 64 KiB block of zeros from which every zero run is written.
ByteView zeroBuf();

class pieces {
 public:
  /// Appends a view; the bytes must outlive the list. An empty view still
  /// makes a piece.
  void add(ByteView data);
  /// Appends a buffer that the list keeps alive for as long as it, or any
  /// list it is added to, exists.
  void add(Bytes owned);
  /// Appends n zero bytes; nothing when n <= 0.
  void zero(int64_t n);
  /// Appends zeros up to the next multiple of n (n > 0).
  void padTo(int64_t n);
  /// Appends the pieces of `q`; `q` is unchanged.
  void addPieces(const pieces& q);

  /// Streams the list into `w`; returns the bytes written and the writer's
  /// first error, after which nothing more is written.
  WriteResult WriteTo(Writer& w) const;

  int64_t size() const { return size_; }
  const std::vector<piece>& parts() const { return parts_; }

 private:
  std::vector<piece> parts_;
  int64_t size_ = 0;
  // Buffers made by the list's builders (metadata blocks, hash levels).
  std::vector<std::shared_ptr<const Bytes>> owned_;
};

}  // namespace corvane
