#include <openssl/evp.h>

#include <cstdlib>

#include "base/digest.h"

namespace corvane {
namespace {

// A digest context that cannot be made or fed means the library itself is
// broken; no input of ours can cause it, so there is nothing to report.
void check(int ok) {
  if (ok != 1) std::abort();
}

template <size_t N>
std::array<uint8_t, N> oneShot(const EVP_MD* md, ByteView data) {
  std::array<uint8_t, N> out{};
  unsigned int len = 0;
  check(EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr));
  return out;
}

// Looked up once: the block hasher starts a new digest every 4096 bytes, and
// looking SHA-256 up again each time costs as much as hashing a tenth of it.
const EVP_MD* sha256Method() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (md == nullptr) std::abort();
  return md;
}

}  // namespace

// libcrypto is linked in and needs no loading; a failure of it stops the
// program as above.
Error startDigests() { return Error(); }

Error digestFault() { return Error(); }

Sha1Digest sha1(ByteView data) { return oneShot<20>(EVP_sha1(), data); }

Sha256Digest sha256(ByteView data) { return oneShot<32>(sha256Method(), data); }

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx == nullptr) std::abort();
  reset();
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

WriteResult Sha256::write(ByteView data) {
  check(EVP_DigestUpdate(state_->ctx, data.data(), data.size()));
  return {static_cast<int64_t>(data.size()), Error()};
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  unsigned int len = 0;
  check(EVP_DigestFinal_ex(state_->ctx, out.data(), &len));
  reset();
  return out;
}

void Sha256::reset() { check(EVP_DigestInit_ex(state_->ctx, sha256Method(), nullptr)); }

}  // namespace corvane
