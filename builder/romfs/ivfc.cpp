#include "romfs/ivfc.h"

#include <algorithm>
#include <vector>

#include "base/parallel.h"

namespace corvane {
namespace {

constexpr int64_t kIvfcBlock = 4096;
// Block sizes are stored as powers of two.
constexpr uint32_t kIvfcBlockLog2 = 12;
constexpr int64_t kHeaderSize = 0x60;
// Below this many blocks a part, starting a thread costs more than it saves.
constexpr int64_t kBlocksPerThread = 256;

// Passes on to `out` only the bytes of the stream from offset `from` up to
// `end`, and takes the others unseen: a thread's share of a list that is
// streamed whole costs no more than its own bytes.
class rangeWriter final : public Writer {
 public:
  rangeWriter(Writer& out, int64_t from, int64_t end) : out_(out), from_(from), end_(end) {}

  WriteResult write(ByteView data) override {
    const int64_t start = at_;
    at_ += static_cast<int64_t>(data.size());
    const int64_t lo = std::max(start, from_), hi = std::min(at_, end_);
    if (lo >= hi) return {static_cast<int64_t>(data.size()), Error()};
    WriteResult r = out_.write(data.subspan(static_cast<size_t>(lo - start), static_cast<size_t>(hi - lo)));
    if (r.error) return {lo - start + r.count, r.error};
    return {static_cast<int64_t>(data.size()), Error()};
  }

 private:
  Writer& out_;
  int64_t from_;
  int64_t end_;
  int64_t at_ = 0;
};

void putLevel(MutableByteView header, uint64_t at, int64_t offset, int64_t length) {
  putLe64(header, at, static_cast<uint64_t>(offset));
  putLe64(header, at + 8, static_cast<uint64_t>(length));
  putLe32(header, at + 16, kIvfcBlockLog2);
  putLe32(header, at + 20, 0);
}

}  // namespace

blockHasher::blockHasher(int64_t size) : blockSize(size) {}

blockHasher newBlockHasher(int64_t blockSize) { return blockHasher(blockSize); }

WriteResult blockHasher::write(ByteView data) {
  int64_t taken = 0;
  while (!data.empty() && !fault) {
    size_t k = static_cast<size_t>(std::min<int64_t>(blockSize - filled, static_cast<int64_t>(data.size())));
    fault = h.write(data.first(k)).error;
    if (fault) break;
    filled += static_cast<int64_t>(k);
    taken += static_cast<int64_t>(k);
    data = data.subspan(k);
    if (filled == blockSize) {
      Result<Sha256Digest> d = h.finish();
      if (!d) {
        fault = d.error();
        break;
      }
      sums.insert(sums.end(), d->begin(), d->end());
      filled = 0;
    }
  }
  return {taken, fault};
}

Result<Bytes> blockHasher::finish() {
  ByteView zeros = zeroBuf();
  while (filled > 0 && !fault) {
    int64_t k = std::min<int64_t>(blockSize - filled, static_cast<int64_t>(zeros.size()));
    (void)write(zeros.first(static_cast<size_t>(k)));
  }
  Bytes out = std::move(sums);
  sums.clear();
  const Error err = fault;
  fault = Error();
  filled = 0;
  h.reset();
  if (err) return err;
  return out;
}

Result<Bytes> hashBlocks(ByteView data, int64_t blockSize) {
  blockHasher hasher = newBlockHasher(blockSize);
  (void)hasher.write(data);
  return hasher.finish();
}

Result<Bytes> hashBlocksTogether(const pieces& list, int64_t blockSize, size_t parts) {
  const int64_t blocks = (list.size() + blockSize - 1) / blockSize;
  parts = static_cast<size_t>(std::clamp<int64_t>(blocks, 1, static_cast<int64_t>(std::max<size_t>(parts, 1))));
  std::vector<Result<Bytes>> sums(parts, Bytes());
  runTogether(parts, [&](size_t i) {
    const int64_t from = splitPoint(blocks, parts, i) * blockSize;
    const int64_t to = std::min(splitPoint(blocks, parts, i + 1) * blockSize, list.size());
    blockHasher hasher(blockSize);
    hasher.sums.reserve(static_cast<size_t>((to - from + blockSize - 1) / blockSize * 32));
    // The hasher takes every byte unless the system's digest fails, which
    // finish then reports.
    rangeWriter share(hasher, from, to);
    (void)list.WriteTo(share);
    sums[i] = hasher.finish();
  });
  for (const Result<Bytes>& part : sums)
    if (!part) return part.error();
  Bytes out = std::move(*sums[0]);
  for (size_t i = 1; i < parts; ++i) out.insert(out.end(), sums[i]->begin(), sums[i]->end());
  return out;
}

Result<ivfcResult> buildIVFC(const pieces& level3) {
  const int64_t blocks = level3.size() / kIvfcBlock;
  Result<Bytes> level2 = hashBlocksTogether(level3, kIvfcBlock, threadsFor(blocks, kBlocksPerThread));
  if (!level2) return level2.error();
  Result<Bytes> level1 = hashBlocks(*level2, kIvfcBlock);
  if (!level1) return level1.error();
  Result<Bytes> master = hashBlocks(*level1, kIvfcBlock);
  if (!master) return master.error();

  const int64_t size1 = static_cast<int64_t>(level1->size());
  const int64_t size2 = static_cast<int64_t>(level2->size());
  const int64_t size3 = level3.size();
  // The offsets the header declares are those of a logical layout (level 1,
  // level 2, level 3); the image itself stores level 3 first.
  const int64_t offset2 = align(size1, kIvfcBlock);
  const int64_t offset3 = align(offset2 + size2, kIvfcBlock);

  Bytes header(static_cast<size_t>(kHeaderSize) + master->size(), 0);
  putBytes(header, 0x00, asBytes("IVFC"));
  putLe32(header, 0x04, 0x10000);
  putLe32(header, 0x08, static_cast<uint32_t>(master->size()));
  putLevel(header, 0x0C, 0, size1);
  putLevel(header, 0x24, offset2, size2);
  putLevel(header, 0x3C, offset3, size3);
  // A fixed value that every RomFS header carries here.
  putLe32(header, 0x54, 0x5C);
  putBytes(header, kHeaderSize, *master);

  ivfcResult out;
  out.hashRegion.assign(static_cast<size_t>(align(static_cast<int64_t>(header.size()), kMediaUnit)), 0);
  putBytes(out.hashRegion, 0, header);

  out.image.add(std::move(header));
  out.image.padTo(kIvfcBlock);
  out.image.addPieces(level3);
  out.image.padTo(kIvfcBlock);
  out.image.add(std::move(*level1));
  out.image.padTo(kIvfcBlock);
  out.image.add(std::move(*level2));
  out.image.padTo(kIvfcBlock);
  return out;
}

}  // namespace corvane
