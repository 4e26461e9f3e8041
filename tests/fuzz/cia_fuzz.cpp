// A CIA template, parsed and written out with a small level-3 image and a
// 14016-byte SMDH. parseCIA checks all that the writer relies on, so a
// template it accepts is written; when the template itself passes the
// independent check (its own digests verify), so must the CIA written from it.
#include <cstdint>

#include "cia/cia.h"
#include "fixtures/fuzz_inputs.h"
#include "fuzz/fuzz_support.h"
#include "lib/cia_reader.h"
#include "lib/standin_smdh.h"
#include "lib/writers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  static const Bytes smdh = makeStandInSmdh();
  const ByteView tmpl(data, size);

  Result<ciaTemplate> t = parseCIA(tmpl);
  if (!t) return 0;
  recordingWriter out;
  const Error e = t->write(out, fixtures::fuzzLevel3(), smdh);
  if (e) std::fprintf(stderr, "write: %s\n", e.message().c_str());
  fuzz::require(!e, "the writer refused a template that parseCIA accepted");
  if (checkCIA(tmpl, tmpl)) return 0;
  const Error fault = checkCIA(out.bytes, tmpl);
  if (fault) std::fprintf(stderr, "checkCIA: %s\n", fault.message().c_str());
  fuzz::require(!fault, "the written CIA does not pass the check");
  return 0;
}
