// The IVFC hash tree that the 3DS checks a CIA's RomFS through.
//
// Three levels of SHA-256 digests over 4096-byte blocks sit on top of the
// level-3 image: level 2 hashes level 3, level 1 hashes level 2 and the master
// hash, stored right after the IVFC header, hashes level 1. The NCCH header
// then carries the SHA-256 of the header and master hash (the hash region).
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/digest.h"
#include "base/writer.h"
#include "romfs/pieces.h"

namespace corvane {

/// The 3DS media unit: an NCCH counts its offsets and sizes in it, and the
/// hash region is filled out to a whole one.
inline constexpr int64_t kMediaUnit = 512;

/// A writer that cuts what it is given into blocks of `blockSize` bytes and
/// keeps the SHA-256 of each; the digests do not depend on how the input is
/// cut into writes. A failure of the system's SHA-256 is the error of that
/// write and of every later one, and of `finish`.
struct blockHasher final : public Writer {
  explicit blockHasher(int64_t size);

  /// Takes every byte unless the system's SHA-256 fails.
  WriteResult write(ByteView data) override;
  /// Completes a partial last block with zeros and hands over the digests,
  /// 32 bytes a block, in order, or the digest's failure; the hasher then
  /// starts over. An exact multiple of the block size gets no extra digest,
  /// no input none at all.
  Result<Bytes> finish();

  int64_t blockSize;
  /// The running digest of the block being filled.
  Sha256 h;
  /// Bytes of the current block fed so far, always below blockSize between calls.
  int64_t filled = 0;
  /// The digests of the completed blocks.
  Bytes sums;
  /// The first failure of the digest since the last start.
  Error fault;
};

/// A hasher for blocks of `blockSize` (> 0) bytes.
blockHasher newBlockHasher(int64_t blockSize);

/// The block digests of `data`, the last partial block filled with zeros;
/// fails when the system's SHA-256 does.
Result<Bytes> hashBlocks(ByteView data, int64_t blockSize);

/// The block digests of `list`, as hashBlocks gives those of its bytes,
/// worked out on `parts` threads at once (1 or more), each hashing its own
/// run of whole blocks.
Result<Bytes> hashBlocksTogether(const pieces& list, int64_t blockSize, size_t parts);

struct ivfcResult {
  /// The whole RomFS: header and master hash, the level-3 image, level 1 and
  /// level 2, each on a 4096-byte boundary. Refers to the level-3 list's
  /// bytes, which must outlive it.
  pieces image;
  /// The header and master hash filled with zeros to a multiple of 512: a
  /// copy of the image's first bytes, and what the NCCH's RomFS hash covers.
  Bytes hashRegion;
};

/// Wraps the level-3 image in its hash tree. Reads the list once, spread
/// over the machine's cores, and leaves it unchanged. Fails only when the
/// system's SHA-256 does.
Result<ivfcResult> buildIVFC(const pieces& level3);

}  // namespace corvane
