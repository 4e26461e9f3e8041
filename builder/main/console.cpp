#include <string>

#include "main/console_input.h"
#include "main/platform.h"

namespace corvane {
namespace {

// Standard input is read through one 4096-byte buffer that outlives a single
// line, so that the prompt's answer and a later pause share what was read.
struct LineReader {
  char buf[4096];
  size_t start = 0;
  size_t end = 0;
};
LineReader stdinReader;

}  // namespace

bool readLine(std::string& line) {
  line.clear();
  LineReader& r = stdinReader;
  for (;;) {
    for (size_t i = r.start; i < r.end; ++i) {
      if (r.buf[i] == '\n') {
        line.append(r.buf + r.start, i + 1 - r.start);
        r.start = i + 1;
        return true;
      }
    }
    line.append(r.buf + r.start, r.end - r.start);
    r.start = r.end = 0;
    long long n = readStdinChunk(r.buf, sizeof r.buf);
    if (n <= 0) return false;
    r.end = static_cast<size_t>(n);
  }
}

}  // namespace corvane
