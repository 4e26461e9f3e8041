#include <windows.h>

#include <archive_entry.h>

#include "base/wide.h"
#include "rom/archive_text.h"

namespace corvane {

// libarchive on Windows keeps the names of 7z and RAR 5 archives, which are
// Unicode, in UTF-16: its narrow forms of them are in the ANSI code page,
// which has no room for most letters.
std::string entryName(archive_entry* e) {
  if (const wchar_t* wide = archive_entry_pathname_w(e)) return fromWide(wide);
  if (const char* utf8 = archive_entry_pathname_utf8(e)) return utf8;
  if (const char* raw = archive_entry_pathname(e)) return raw;
  return "";
}

archiveTextScope::archiveTextScope() = default;
archiveTextScope::~archiveTextScope() = default;

}  // namespace corvane

// libarchive's helper that names temporary files (archive_util.c, which
// every reader links) asks ADVAPI32's CryptGenRandom for random letters.
// Reading never makes a temporary file, and ADVAPI32 in the imports would
// load it, and what it loads, into every run. These stand in for the three
// imports it uses and refuse, so that a caller that did ask fails instead of
// getting weak names; the import table keeps to KERNEL32 and msvcrt.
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
