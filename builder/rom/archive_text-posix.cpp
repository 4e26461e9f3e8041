#include <locale.h>

#include <archive_entry.h>

#include "rom/archive_text.h"

namespace corvane {

std::string entryName(archive_entry* e) {
  if (const char* utf8 = archive_entry_pathname_utf8(e)) return utf8;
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
