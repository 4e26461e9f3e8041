// SHA-1 and SHA-256 from the platform's own cryptography library
// (libcrypto on POSIX systems, CNG on Windows).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "base/writer.h"

namespace corvane {

using Sha1Digest = std::array<uint8_t, 20>;
using Sha256Digest = std::array<uint8_t, 32>;

/// The SHA-1 digest of `data`.
Sha1Digest sha1(ByteView data);

/// The SHA-256 digest of `data`.
Sha256Digest sha256(ByteView data);

/// A running SHA-256 that can be fed in pieces: a writer that always takes
/// every byte. `finish` reads the digest and starts over.
class Sha256 final : public Writer {
 public:
  Sha256();
  ~Sha256() override;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  WriteResult write(ByteView data) override;
  /// The digest of everything written since the last reset; the state then
  /// starts over as if new.
  Sha256Digest finish();
  /// Forgets everything written so far.
  void reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// `data` as lower-case hexadecimal digits, two a byte.
std::string hexDigits(ByteView data);

}  // namespace corvane
