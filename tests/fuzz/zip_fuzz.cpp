// A file that may be a ZIP archive, opened as the builder opens a ROM's.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "rom/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  // Lower than the builder's, so that a run is not spent filling memory;
  // the code that keeps to it is the same.
  constexpr int64_t kLimit = 1 << 20;
  const ByteView file(data, size);
  (void)archiveKindOf(file);
  Result<zippedFile> rom = takeRomFromZip(file, "x.zip", kLimit);
  if (!rom) {
    const std::string m = rom.error().message();
    fuzz::require(m.rfind("x.zip ", 0) == 0 || m.find(" in x.zip is ") != std::string::npos,
                  "an error that does not name the archive");
    return 0;
  }
  fuzz::require(rom->data.size() <= static_cast<size_t>(kLimit), "more than the limit came out");
  fuzz::require(!rom->name.empty(), "a ROM without a name");
  return 0;
}
