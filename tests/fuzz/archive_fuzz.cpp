// A file that may be an archive of any kind the builder opens, read as the
// builder reads a ROM's.
#include <cstdint>

#include "fixtures/archives.h"
#include "fuzz/fuzz_support.h"
#include "rom/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  // Lower than the builder's, so that a run is not spent filling memory;
  // the code that keeps to it is the same.
  constexpr int64_t kLimit = 1 << 20;
  fixtures::memoryReader file(ByteView(data, size));
  Result<std::optional<archivedRom>> rom = takeRomFromArchive(file, "x.7z", kLimit);
  if (!rom) {
    const std::string m = rom.error().message();
    fuzz::require(m.rfind("x.7z ", 0) == 0 || m.find(" in x.7z is ") != std::string::npos,
                  "an error that does not name the archive");
    return 0;
  }
  if (!*rom) return 0;
  fuzz::require((*rom)->data.size() <= static_cast<size_t>(kLimit), "more than the limit came out");
  fuzz::require(!(*rom)->name.empty(), "a ROM without a name");
  return 0;
}
