/*
 * Turns text into forms fit for messages, walking it one code point at a time. The quoting and
 * name-display functions both step through their input with the UTF-8 decoder, whose length result
 * moves them on even past a bad byte. A name is scanned first and copied unchanged if nothing in
 * it offends; the first offending code point sends the whole name, not just the rest, to the
 * quoted form.
 */
#include "base/text.h"

#include <algorithm>
#include <iterator>

namespace corvane {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, uint32_t v, int digits) {
  // Highest digit first, with leading zeros: 0x0A in 2 digits gives "0a". Bits above `digits` are
  // dropped.
  for (int i = digits - 1; i >= 0; --i) out += kHex[(v >> (4 * i)) & 15];
}

struct codeRange {
  int32_t first;
  int32_t last;
};

// Code points that print as themselves: letters, marks, numbers,
// punctuation, symbols and the plain space. Controls, format characters,
// the other separators, surrogates, private use and unassigned code points
// are escaped, so that nothing invisible or ambiguous hides in a message.
constexpr codeRange kPrintable[] = {
#include "base/printable.inc"
};

bool printable(int32_t c) {
  // The table must be sorted and free of overlaps: the range before the first one that starts
  // above `c` is then the only one that can hold it.
  const codeRange* r = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), c,
                                        [](int32_t v, const codeRange& e) { return v < e.first; });
  return r != std::begin(kPrintable) && c <= (r - 1)->last;
}

}  // namespace

// `i` must be below `s.size()`, as the lead byte is read unchecked.
int32_t decodeUtf8(std::string_view s, size_t i, size_t& len) {
  len = 1;
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b0 = byte(i);
  if (b0 < 0x80) return b0;
  int n;
  int32_t c;
  int32_t min;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  if (s.size() - i < static_cast<size_t>(n)) return -1;
  for (int k = 1; k < n; ++k) {
    uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return -1;
    c = c << 6 | (b & 0x3F);
  }
  // The lead byte alone can't rule these out: E0 80 80 decodes to 0, below 0x800, and F4 90 80 80
  // to 0x110000.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  len = static_cast<size_t>(n);
  return c;
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t len;
    int32_t c = decodeUtf8(s, i, len);
    // Only one byte is consumed here, so the bytes after it are decoded afresh: E2 82 41 becomes
    // \xe2\x82A.
    if (c < 0) {
      out += "\\x";
      appendHex(out, static_cast<uint8_t>(s[i]), 2);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\a') {
      out += "\\a";
    } else if (c == '\b') {
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\v') {
      out += "\\v";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      appendHex(out, static_cast<uint32_t>(c), 2);
    } else if (printable(c)) {
      out.append(s.substr(i, len));
    } else if (c <= 0xFFFF) {
      out += "\\u";
      appendHex(out, static_cast<uint32_t>(c), 4);
    } else {
      out += "\\U";
      appendHex(out, static_cast<uint32_t>(c), 8);
    }
    i += len;
  }
  out += '"';
  return out;
}

namespace {

// What a console obeys or reorders instead of showing: C0 and C1 controls,
// DEL, the bidirectional embeddings, overrides and isolates; and what is no
// character at all (invalid UTF-8, -1).
bool actsOnTheConsole(int32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string shownName(std::string_view name, nameOrigin origin) {
  const bool inside = origin == nameOrigin::inside;
  // The plain space counts as printable, so the loop below would let these names through.
  if (inside && !name.empty() && (name.front() == ' ' || name.back() == ' ')) return quoted(name);
  for (size_t i = 0; i < name.size();) {
    size_t len;
    const int32_t c = decodeUtf8(name, i, len);
    if (inside ? !printable(c) : actsOnTheConsole(c)) return quoted(name);
    i += len;
  }
  return std::string(name);
}

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  // Bytes of multi-byte UTF-8 sequences lie outside A-Z, so they stay intact.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return lower;
}

std::string hexNumber(uint64_t n) {
  std::string digits;
  // The body runs before the test so that 0 gives "0x0", not a bare "0x".
  do {
    digits.insert(digits.begin(), kHex[n & 15]);
    n >>= 4;
  } while (n != 0);
  return "0x" + digits;
}

}  // namespace corvane
