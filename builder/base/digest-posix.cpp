// libcrypto, linked in. Left to itself, libcrypto reads a configuration
// file on first use: the one OPENSSL_CONF names, or its compiled-in
// openssl.cnf. A configuration may load other providers, switch the default
// one off (a legacy-only or FIPS set-up) or load modules from the disk, so
// the same ROM would hash differently, or not at all, from one machine to
// the next. The builder therefore reads no configuration: it turns the
// loading off before libcrypto's first use and fetches SHA-1 and SHA-256
// from a library context of its own, with the built-in default provider
// loaded into it explicitly. Nothing is then loaded from the disk: the
// static link's dlopen (for provider and engine modules) and getaddrinfo
// (for network BIOs) are never reached.
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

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

// The builder's own libcrypto, set up once for the whole run. The methods
// are looked up once: the block hasher starts a new digest every 4096 bytes,
// and looking SHA-256 up again each time costs as much as hashing a tenth of
// it. A method is null when it cannot be had; startError then says why, and
// each use of it fails.
struct library {
  OSSL_LIB_CTX* context = nullptr;
  EVP_MD* sha1 = nullptr;
  EVP_MD* sha256 = nullptr;
  Error startError;
};

const library& crypto() {
  static const library lib = [] {
    library l;
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1 ||
        (l.context = OSSL_LIB_CTX_new()) == nullptr ||
        OSSL_PROVIDER_load(l.context, "default") == nullptr) {
      l.startError = failure("SHA-256");
      return l;
    }
    if ((l.sha1 = EVP_MD_fetch(l.context, "SHA1", nullptr)) == nullptr) l.startError = failure("SHA-1");
    if ((l.sha256 = EVP_MD_fetch(l.context, "SHA256", nullptr)) == nullptr) l.startError = failure("SHA-256");
    return l;
  }();
  return lib;
}

template <size_t N>
Result<std::array<uint8_t, N>> oneShot(const EVP_MD* md, const char* name, ByteView data) {
  std::array<uint8_t, N> out{};
  unsigned int len = 0;
  if (md == nullptr) return crypto().startError;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1 || len != N) {
    return failure(name);
  }
  return out;
}

}  // namespace

Error startDigests() { return crypto().startError; }

Result<Sha1Digest> sha1(ByteView data) { return oneShot<20>(crypto().sha1, "SHA-1", data); }

Result<Sha256Digest> sha256(ByteView data) { return oneShot<32>(crypto().sha256, "SHA-256", data); }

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
  const EVP_MD* md = crypto().sha256;
  if (md == nullptr) {
    state_->fault = crypto().startError;
  } else if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, md, nullptr) != 1) {
    state_->fault = failure("SHA-256");
  }
}

}  // namespace corvane
