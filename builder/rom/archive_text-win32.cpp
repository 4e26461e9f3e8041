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
