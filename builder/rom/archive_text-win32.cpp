#include <archive_entry.h>

#include <cerrno>

#include "base/wide.h"
#include "rom/archive_text.h"

namespace corvane {

// libarchive on Windows keeps the names of 7z and RAR 5 archives, which are
// Unicode, in UTF-16: its narrow forms of them are in the ANSI code page,
// which has no room for most letters.
//
// libarchive answers a name it cannot convert with a null pointer, unless
// errno then holds ENOMEM: it takes that for a lack of memory and ends the
// process. errno may still hold it from an earlier call that failed and was
// dealt with, so it is cleared before each question.
std::string entryName(archive_entry* e) {
  errno = 0;
  if (const wchar_t* wide = archive_entry_pathname_w(e)) return fromWide(wide);
  errno = 0;
  if (const char* utf8 = archive_entry_pathname_utf8(e)) return utf8;
  errno = 0;
  if (const char* raw = archive_entry_pathname(e)) return raw;
  return "";
}

archiveTextScope::archiveTextScope() = default;
archiveTextScope::~archiveTextScope() = default;

}  // namespace corvane
