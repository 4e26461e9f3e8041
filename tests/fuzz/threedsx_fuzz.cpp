// A 3DSX template, written out with a small level-3 image and a 14016-byte
// SMDH.
#include <algorithm>
#include <cstdint>

#include "fixtures/fuzz_inputs.h"
#include "fuzz/fuzz_support.h"
#include "lib/standin_smdh.h"
#include "lib/writers.h"
#include "threedsx/threedsx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  static const Bytes smdh = makeStandInSmdh();
  const pieces& romfs = fixtures::fuzzLevel3();
  const ByteView tmpl(data, size);

  recordingWriter out;
  if (Error e = write3DSX(out, tmpl, romfs, smdh)) {
    fuzz::require(out.bytes.empty(), "a refused template wrote bytes");
    return 0;
  }
  // The template with the new SMDH at its end and its RomFS offset set,
  // then the level-3 image.
  fuzz::require(out.bytes.size() == size + static_cast<size_t>(romfs.size()), "wrong length");
  const size_t smdhAt = size - smdh.size();
  fuzz::require(std::equal(tmpl.begin(), tmpl.begin() + 0x28, out.bytes.begin()) &&
                    std::equal(tmpl.begin() + 0x2C, tmpl.begin() + static_cast<ptrdiff_t>(smdhAt),
                               out.bytes.begin() + 0x2C),
                "the template's bytes changed");
  fuzz::require(le32(out.bytes, 0x28) == size, "wrong RomFS offset");
  fuzz::require(std::equal(smdh.begin(), smdh.end(), out.bytes.begin() + static_cast<ptrdiff_t>(smdhAt)),
                "the SMDH is not at the end of the template");
  return 0;
}
