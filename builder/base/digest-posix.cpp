#include <openssl/err.h>
#include <openssl/evp.h>

#include <string>

#include "base/digest.h"

namespace corvane {
namespace {

// No input of ours can make libcrypto fail: a failure means the library
// itself is broken or out of memory. It is named with libcrypto's own
// reason, and the digest it would have made is not used.
Error failure(const char* name) {
  std::string reason = "no reason given";
  if (const unsigned long code = ERR_get_error(); code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    reason = text;
  }
  ERR_clear_error();
  return Error(std::string("the system's ") + name + " failed (libcrypto: " + reason + ")");
}

template <size_t N>
Result<std::array<uint8_t, N>> oneShot(const EVP_MD* md, const char* name, ByteView data) {
  std::array<uint8_t, N> out{};
  unsigned int len = 0;
  if (md == nullptr || EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1 || len != N) {
    return failure(name);
  }
  return out;
}

// Looked up once: the block hasher starts a new digest every 4096 bytes, and
// looking SHA-256 up again each time costs as much as hashing a tenth of it.
// Null when libcrypto has none; each use then fails.
const EVP_MD* sha256Method() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

}  // namespace

// libcrypto is linked in and needs no loading.
Error startDigests() { return Error(); }

Result<Sha1Digest> sha1(ByteView data) { return oneShot<20>(EVP_sha1(), "SHA-1", data); }

Result<Sha256Digest> sha256(ByteView data) { return oneShot<32>(sha256Method(), "SHA-256", data); }

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  // The first failure since the last start; the digest is dropped until then.
  Error fault;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  reset();
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

WriteResult Sha256::write(ByteView data) {
  if (!state_->fault && EVP_DigestUpdate(state_->ctx, data.data(), data.size()) != 1) {
    state_->fault = failure("SHA-256");
  }
  if (state_->fault) return {0, state_->fault};
  return {static_cast<int64_t>(data.size()), Error()};
}

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest out{};
  unsigned int len = 0;
  if (!state_->fault && EVP_DigestFinal_ex(state_->ctx, out.data(), &len) != 1) state_->fault = failure("SHA-256");
  Error fault = state_->fault;
  reset();
  if (fault) return fault;
  return out;
}

void Sha256::reset() {
  state_->fault = Error();
  if (state_->ctx == nullptr || sha256Method() == nullptr ||
      EVP_DigestInit_ex(state_->ctx, sha256Method(), nullptr) != 1) {
    state_->fault = failure("SHA-256");
  }
}

}  // namespace corvane
