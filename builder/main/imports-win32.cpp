#include <windows.h>

// libarchive's helper that names temporary files (archive_util.c, which
// every reader links) asks ADVAPI32's CryptGenRandom for random letters.
// Reading never makes a temporary file, and ADVAPI32 in the imports would
// load it, and what it loads, into every run. These stand in for the three
// imports it uses and refuse, so that a caller that did ask fails instead of
// getting weak names; the import table keeps to KERNEL32 and msvcrt. They
// are linked into the builder alone: the tests' archive writers do make
// temporary files.
namespace {

BOOL WINAPI refuseAcquireContext(void*, LPCSTR, LPCSTR, DWORD, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
BOOL WINAPI refuseGenRandom(void*, DWORD, BYTE*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
BOOL WINAPI refuseReleaseContext(void*, DWORD) { return TRUE; }

}  // namespace

extern "C" {
void* __imp_CryptAcquireContextA = reinterpret_cast<void*>(&refuseAcquireContext);
void* __imp_CryptGenRandom = reinterpret_cast<void*>(&refuseGenRandom);
void* __imp_CryptReleaseContext = reinterpret_cast<void*>(&refuseReleaseContext);
}
