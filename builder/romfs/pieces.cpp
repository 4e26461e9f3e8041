/*
 * Appending records a piece and raises the running size together, so offsets read mid-build hold;
 * writing then walks the pieces in order.
 */
#include "romfs/pieces.h"

#include <algorithm>

namespace corvane {
namespace {

constexpr int64_t kZeroBlock = 65536;

// Made once at start-up, before main runs, and only read afterwards.
const Bytes kZeros(kZeroBlock, 0);

}  // namespace

ByteView zeroBuf() { return kZeros; }

void pieces::add(ByteView data) {
  parts_.push_back(piece{data, 0});
  size_ += static_cast<int64_t>(data.size());
}

void pieces::add(Bytes owned) {
  // The view below points into this shared buffer, which stays put when the list grows or is
  // copied.
  auto buffer = std::make_shared<const Bytes>(std::move(owned));
  owned_.push_back(buffer);
  add(ByteView(*buffer));
}

void pieces::zero(int64_t n) {
  if (n <= 0) return;
  parts_.push_back(piece{std::nullopt, n});
  size_ += n;
}

// The outer remainder makes an aligned size add nothing: for n = 4096, size 4096 gives 0 and 5000
// gives 3192.
void pieces::padTo(int64_t n) { zero((n - size_ % n) % n); }

void pieces::addPieces(const pieces& q) {
  parts_.insert(parts_.end(), q.parts_.begin(), q.parts_.end());
  owned_.insert(owned_.end(), q.owned_.begin(), q.owned_.end());
  size_ += q.size_;
}

WriteResult pieces::WriteTo(Writer& w) const {
  int64_t total = 0;
  for (const piece& p : parts_) {
    if (p.data) {
      WriteResult r = w.write(*p.data);
      // Counted before the error check, so a partial write is included.
      total += r.count;
      if (r.error) return {total, r.error};
      continue;
    }
    // A run of 150000 goes out as 65536, 65536 and 18928.
    for (int64_t r = p.zeros; r > 0;) {
      int64_t k = std::min(r, kZeroBlock);
      WriteResult res = w.write(zeroBuf().first(static_cast<size_t>(k)));
      total += res.count;
      if (res.error) return {total, res.error};
      r -= k;
    }
  }
  return {total, Error()};
}

}  // namespace corvane
