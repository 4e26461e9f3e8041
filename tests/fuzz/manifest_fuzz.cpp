// A manifest, parsed and compared with the files of a small fixed ROM.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/fuzz_inputs.h"
#include "fuzz/fuzz_support.h"
#include "rom/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const std::vector<romFile>& files = fixtures::fuzzRomFiles();

  Result<manifest> m = parseManifest(ByteView(data, size));
  if (!m) {
    // rfind with position 0 is a prefix test, so a parse error has to open with these words.
    fuzz::require(m.error().message().rfind("manifest line ", 0) == 0, "odd manifest error");
    return 0;
  }
  Result<std::vector<std::string>> differ = verifyFiles(files, *m);
  fuzz::require(static_cast<bool>(differ), "the digest failed");
  const std::vector<std::string>& lines = *differ;
  fuzz::require(std::is_sorted(lines.begin(), lines.end()), "the differences are not sorted");
  // The bound allows one difference per ROM file plus one per manifest record; a higher count
  // means something was reported twice.
  fuzz::require(lines.size() <= files.size() + m->size(), "more differences than records");

  std::string report;
  const Error refused = reportDifferences(files, *m, false, report);
  // Both sides are bools, so this demands an error exactly when verifyFiles listed a difference
  // for the same inputs.
  fuzz::require(static_cast<bool>(refused) == !lines.empty(), "refused without a difference");
  return 0;
}
