#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

#include "base/digest.h"

namespace corvane {
namespace {

bool ok(NTSTATUS s) { return s >= 0; }

// A provider that cannot be opened or fed means the system library is
// broken; no input of ours can cause it, so there is nothing to report.
void check(NTSTATUS s) {
  if (!ok(s)) std::abort();
}

BCRYPT_ALG_HANDLE provider(LPCWSTR algorithm) {
  BCRYPT_ALG_HANDLE h = nullptr;
  check(BCryptOpenAlgorithmProvider(&h, algorithm, nullptr, 0));
  return h;
}

BCRYPT_ALG_HANDLE sha1Provider() {
  static BCRYPT_ALG_HANDLE h = provider(BCRYPT_SHA1_ALGORITHM);
  return h;
}

BCRYPT_ALG_HANDLE sha256Provider() {
  static BCRYPT_ALG_HANDLE h = provider(BCRYPT_SHA256_ALGORITHM);
  return h;
}

// CNG takes at most ULONG bytes a call.
void feed(BCRYPT_HASH_HANDLE h, ByteView data) {
  while (!data.empty()) {
    size_t n = data.size() < 0x40000000 ? data.size() : 0x40000000;
    check(BCryptHashData(h, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(n), 0));
    data = data.subspan(n);
  }
}

template <size_t N>
std::array<uint8_t, N> oneShot(BCRYPT_ALG_HANDLE alg, ByteView data) {
  BCRYPT_HASH_HANDLE h = nullptr;
  check(BCryptCreateHash(alg, &h, nullptr, 0, nullptr, 0, 0));
  feed(h, data);
  std::array<uint8_t, N> out{};
  check(BCryptFinishHash(h, out.data(), N, 0));
  BCryptDestroyHash(h);
  return out;
}

}  // namespace

Sha1Digest sha1(ByteView data) { return oneShot<20>(sha1Provider(), data); }

Sha256Digest sha256(ByteView data) { return oneShot<32>(sha256Provider(), data); }

struct Sha256::State {
  BCRYPT_HASH_HANDLE h = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { reset(); }

Sha256::~Sha256() {
  if (state_->h != nullptr) BCryptDestroyHash(state_->h);
}

WriteResult Sha256::write(ByteView data) {
  feed(state_->h, data);
  return {static_cast<int64_t>(data.size()), Error()};
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  check(BCryptFinishHash(state_->h, out.data(), static_cast<ULONG>(out.size()), 0));
  reset();
  return out;
}

void Sha256::reset() {
  if (state_->h != nullptr) BCryptDestroyHash(state_->h);
  state_->h = nullptr;
  check(BCryptCreateHash(sha256Provider(), &state_->h, nullptr, 0, nullptr, 0, 0));
}

}  // namespace corvane
