// The store of the files that the build laid into the executable (see
// embedded.S.inc): a table of {name, first byte, end}, closed by a zero row.
#include <cstdint>

#include "main/templates.h"

namespace {
struct embeddedEntry {
  const char* name;
  const uint8_t* begin;
  const uint8_t* end;
};
}  // namespace

extern "C" const embeddedEntry corvane_templates[];

namespace corvane {

const templateStore& embeddedTemplates() {
  static const templateStore store = [] {
    std::vector<storedFile> files;
    for (const embeddedEntry* e = corvane_templates; e->name != nullptr; ++e) {
      files.push_back({e->name, ByteView(e->begin, static_cast<size_t>(e->end - e->begin))});
    }
    return templateStore(std::move(files));
  }();
  return store;
}

}  // namespace corvane
