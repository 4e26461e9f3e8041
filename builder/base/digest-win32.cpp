// CNG, loaded at run time. bcrypt.dll is not one of the DLLs that Windows
// always takes from the system folder, so a program that imports it picks up
// any bcrypt.dll lying beside it (in a Downloads folder, whatever was saved
// there) and runs that file's code before its own. The builder imports
// nothing but KERNEL32 and msvcrt, and loads CNG from the system folder by
// full search rule, never from its own folder or the current one.
#include <windows.h>
#include <bcrypt.h>

#include <string_view>
#include <vector>

#include "base/digest.h"
#include "base/text.h"
#include "base/wide.h"

namespace corvane {
namespace {

bool ok(NTSTATUS s) { return s >= 0; }

std::string statusText(NTSTATUS s) { return hexNumber(static_cast<uint32_t>(s)); }

// One algorithm of CNG, open for the whole run.
struct algorithm {
  const wchar_t* id;
  const char* name;
  BCRYPT_ALG_HANDLE handle = nullptr;
  // The size of the state CNG keeps for one running digest. The builder
  // hands CNG that memory itself, so a digest cannot fail for want of it.
  ULONG objectSize = 0;
};

struct library {
  HMODULE dll = nullptr;
  decltype(&::BCryptOpenAlgorithmProvider) openAlgorithm = nullptr;
  decltype(&::BCryptGetProperty) getProperty = nullptr;
  decltype(&::BCryptCreateHash) createHash = nullptr;
  decltype(&::BCryptHashData) hashData = nullptr;
  decltype(&::BCryptFinishHash) finishHash = nullptr;
  decltype(&::BCryptDestroyHash) destroyHash = nullptr;
  algorithm sha1{BCRYPT_SHA1_ALGORITHM, "SHA-1"};
  algorithm sha256{BCRYPT_SHA256_ALGORITHM, "SHA-256"};

  Error startError;
};

library& cng() {
  static library lib;
  return lib;
}

Error failure(const algorithm& alg, NTSTATUS s) {
  return Error(std::string("the system's ") + alg.name + " failed (CNG status " + statusText(s) + ")");
}

template <typename F>
Error resolve(HMODULE dll, F& fn, const char* name) {
  fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  if (fn == nullptr) return Error(std::string("the system's bcrypt.dll has no ") + name);
  return Error();
}

// A running digest in memory of the builder's own. Its first failure since
// the last start sticks, and no digest is handed back until it starts over.
class hashState {
 public:
  explicit hashState(algorithm& alg) : alg_(alg), object_(alg.objectSize) { start(); }
  ~hashState() { stop(); }
  hashState(const hashState&) = delete;
  hashState& operator=(const hashState&) = delete;

  Error feed(ByteView data) {
    library& lib = cng();
    // CNG takes at most ULONG bytes a call.
    while (!data.empty() && !fault_) {
      size_t n = data.size() < 0x40000000 ? data.size() : 0x40000000;
      NTSTATUS s = lib.hashData(h_, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(n), 0);
      if (!ok(s)) fail(s);
      data = data.subspan(n);
    }
    return fault_;
  }

  // The digest, and a fresh start.
  template <size_t N>
  Result<std::array<uint8_t, N>> finish() {
    std::array<uint8_t, N> out{};
    if (!fault_) {
      NTSTATUS s = cng().finishHash(h_, out.data(), static_cast<ULONG>(N), 0);
      if (!ok(s)) fail(s);
    }
    const Error fault = fault_;
    restart();
    if (fault) return fault;
    return out;
  }

  void restart() {
    stop();
    start();
  }

 private:
  void start() {
    library& lib = cng();
    fault_ = Error();
    if (lib.startError) {
      fault_ = lib.startError;
      return;
    }
    NTSTATUS s = lib.createHash(alg_.handle, &h_, object_.data(), static_cast<ULONG>(object_.size()),
                                nullptr, 0, 0);
    if (!ok(s)) fail(s);
  }

  void stop() {
    if (h_ != nullptr) cng().destroyHash(h_);
    h_ = nullptr;
  }

  // A digest that cannot go on is dropped; it stays dropped until restarted.
  void fail(NTSTATUS s) {
    fault_ = failure(alg_, s);
    stop();
  }

  algorithm& alg_;
  std::vector<UCHAR> object_;
  BCRYPT_HASH_HANDLE h_ = nullptr;
  Error fault_;
};

Error openAlgorithm(library& lib, algorithm& alg) {
  NTSTATUS s = lib.openAlgorithm(&alg.handle, alg.id, nullptr, 0);
  if (!ok(s)) {
    alg.handle = nullptr;
    return Error(std::string("the system's ") + alg.name + " cannot be opened (CNG status " + statusText(s) + ")");
  }
  DWORD size = 0;
  ULONG got = 0;
  s = lib.getProperty(alg.handle, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&size), sizeof size, &got, 0);
  if (!ok(s) || got != sizeof size) {
    return Error(std::string("the system's ") + alg.name + " does not say how much memory it needs (CNG status " +
                 statusText(s) + ")");
  }
  alg.objectSize = size;
  return Error();
}

// Both digests of "abc" must be the published ones: a library that opens
// but hashes wrongly would otherwise make a CIA that no 3DS accepts.
Error selfTest(library& lib) {
  static constexpr std::string_view kSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
  static constexpr std::string_view kSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const ByteView abc = asBytes("abc");
  hashState one(lib.sha1);
  (void)one.feed(abc);
  Result<Sha1Digest> got1 = one.finish<20>();
  if (!got1) return got1.error();
  hashState two(lib.sha256);
  (void)two.feed(abc);
  Result<Sha256Digest> got256 = two.finish<32>();
  if (!got256) return got256.error();
  if (hexDigits(*got1) != kSha1) return Error("the system's SHA-1 gives wrong digests");
  if (hexDigits(*got256) != kSha256) return Error("the system's SHA-256 gives wrong digests");
  return Error();
}

Error load(library& lib) {
  lib.dll = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (lib.dll == nullptr) {
    return Error("cannot load bcrypt.dll from the system folder: " + systemText(GetLastError()));
  }
  if (Error err = resolve(lib.dll, lib.openAlgorithm, "BCryptOpenAlgorithmProvider")) return err;
  if (Error err = resolve(lib.dll, lib.getProperty, "BCryptGetProperty")) return err;
  if (Error err = resolve(lib.dll, lib.createHash, "BCryptCreateHash")) return err;
  if (Error err = resolve(lib.dll, lib.hashData, "BCryptHashData")) return err;
  if (Error err = resolve(lib.dll, lib.finishHash, "BCryptFinishHash")) return err;
  if (Error err = resolve(lib.dll, lib.destroyHash, "BCryptDestroyHash")) return err;
  if (Error err = openAlgorithm(lib, lib.sha1)) return err;
  if (Error err = openAlgorithm(lib, lib.sha256)) return err;
  return selfTest(lib);
}

// Starts once, on whichever thread asks first while the others wait; after
// a failed start every digest fails with its error.
const library& started() {
  static const bool once = [] {
    library& lib = cng();
    // The self-test's digests run while the start is under way.
    lib.startError = load(lib);
    return true;
  }();
  (void)once;
  return cng();
}

template <size_t N>
Result<std::array<uint8_t, N>> oneShot(algorithm& alg, ByteView data) {
  (void)started();
  hashState h(alg);
  if (Error err = h.feed(data)) return err;
  return h.finish<N>();
}

}  // namespace

Error startDigests() { return started().startError; }

Result<Sha1Digest> sha1(ByteView data) { return oneShot<20>(cng().sha1, data); }

Result<Sha256Digest> sha256(ByteView data) { return oneShot<32>(cng().sha256, data); }

struct Sha256::State {
  hashState h{cng().sha256};
};

Sha256::Sha256() {
  (void)started();
  state_ = std::make_unique<State>();
}

Sha256::~Sha256() = default;

WriteResult Sha256::write(ByteView data) {
  if (Error err = state_->h.feed(data)) return {0, err};
  return {static_cast<int64_t>(data.size()), Error()};
}

Result<Sha256Digest> Sha256::finish() { return state_->h.finish<32>(); }

void Sha256::reset() { state_->h.restart(); }

}  // namespace corvane
