// A stored ".gz" file, decompressed as the template store hands it out.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "lib/gzip.h"
#include "main/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const templateStore store({{"x.gz", ByteView(data, size)}});
  Result<Bytes> content = store.get("x.gz");
  if (!content) {
    fuzz::require(content.error().message().rfind("gzip: ", 0) == 0, "odd gzip error");
    return 0;
  }
  // What came out goes back in and out unchanged.
  Result<Bytes> again = gzip(*content);
  fuzz::require(static_cast<bool>(again), "zlib cannot compress what it inflated");
  Result<Bytes> back = gunzip(*again);
  fuzz::require(back && *back == *content, "the content does not survive a round trip");
  return 0;
}
