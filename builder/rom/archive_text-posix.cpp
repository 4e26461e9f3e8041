#include <locale.h>

#include <cerrno>

#include <archive_entry.h>

#include "rom/archive_text.h"

namespace corvane {

// libarchive answers a name it cannot convert with a null pointer, unless
// errno then holds ENOMEM: it takes that for a lack of memory and ends the
// process. errno may still hold it from an earlier call that failed and was
// dealt with, so it is cleared before each question.
std::string entryName(archive_entry* e) {
  errno = 0;
  if (const char* utf8 = archive_entry_pathname_utf8(e)) return utf8;
  errno = 0;
  if (const char* raw = archive_entry_pathname(e)) return raw;
  return "";
}

archiveTextScope::archiveTextScope() {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return;  // names beyond ASCII then come out as libarchive can
  own_ = utf8;
  previous_ = uselocale(utf8);
}

archiveTextScope::~archiveTextScope() {
  if (own_ == nullptr) return;
  uselocale(static_cast<locale_t>(previous_));
  freelocale(static_cast<locale_t>(own_));
}

}  // namespace corvane
