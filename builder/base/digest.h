// SHA-1 and SHA-256 from the platform's own cryptography library
// (libcrypto on POSIX systems, CNG on Windows).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "base/error.h"
#include "base/writer.h"

namespace corvane {

/// Makes the digests ready. On Windows this loads the system's CNG from the
/// system folder only, looks up its functions, opens SHA-1 and SHA-256 and
/// checks both on a known input; elsewhere it sets up libcrypto without
/// reading any configuration and fetches SHA-1 and SHA-256 from its built-in
/// provider. It fails when any of that cannot be done.
/// Called once, before anything is hashed. (Without it the functions below
/// make the digests ready on first use, and fail with the start's error.)
Error startDigests();

using Sha1Digest = std::array<uint8_t, 20>;
using Sha256Digest = std::array<uint8_t, 32>;

// Each digest below fails, naming the system's digest, when the system's
// cryptography library fails: a digest it made then would be wrong, so none
// is handed back.

/// The SHA-1 digest of `data`.
Result<Sha1Digest> sha1(ByteView data);

/// The SHA-256 digest of `data`.
Result<Sha256Digest> sha256(ByteView data);

/// A running SHA-256 that can be fed in pieces: a writer that takes every
/// byte, unless the library fails; that failure is then the error of this
/// and every later write, and of `finish`, until the next start.
/// `finish` reads the digest and starts over.
class Sha256 final : public Writer {
 public:
  Sha256();
  ~Sha256() override;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  WriteResult write(ByteView data) override;
  /// The digest of everything written since the last reset; the state then
  /// starts over as if new.
  Result<Sha256Digest> finish();
  /// Forgets everything written so far.
  void reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// `data` as lower-case hexadecimal digits, two a byte.
std::string hexDigits(ByteView data);

}  // namespace corvane
