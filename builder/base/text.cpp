#include "base/text.h"

namespace corvane {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, uint32_t v, int digits) {
  for (int i = digits - 1; i >= 0; --i) out += kHex[(v >> (4 * i)) & 15];
}

// Code points that print as themselves: everything but the control and
// format characters, the separators other than the plain space, private-use
// areas and non-characters.
bool printable(int32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  if (c == 0xA0 || c == 0x1680 || c == 0x202F || c == 0x205F || c == 0x3000) return false;
  if (c >= 0x2000 && c <= 0x200A) return false;               // spaces other than U+0020
  if (c == 0xAD || c == 0x61C || c == 0x180E) return false;   // format characters
  if (c >= 0x200B && c <= 0x200F) return false;               // zero-width and direction marks
  if (c == 0x2028 || c == 0x2029) return false;               // line and paragraph separators
  if (c >= 0x202A && c <= 0x202E) return false;               // embedding controls
  if (c >= 0x2060 && c <= 0x206F) return false;               // invisible operators
  if (c == 0xFEFF) return false;                              // byte order mark
  if (c >= 0xFFF9 && c <= 0xFFFB) return false;               // interlinear annotation
  if (c >= 0xE000 && c <= 0xF8FF) return false;               // private use
  if ((c & 0xFFFE) == 0xFFFE) return false;                   // non-characters
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  if (c >= 0xF0000) return false;                             // supplementary private use
  if (c >= 0xE0000 && c <= 0xE007F) return false;             // tags
  return true;
}

}  // namespace

int32_t decodeUtf8(std::string_view s, size_t i, size_t& len) {
  len = 1;
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b0 = byte(i);
  if (b0 < 0x80) return b0;
  int n;
  int32_t c;
  int32_t min;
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
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  len = static_cast<size_t>(n);
  return c;
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t len;
    int32_t c = decodeUtf8(s, i, len);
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

std::string hexNumber(uint64_t n) {
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[n & 15]);
    n >>= 4;
  } while (n != 0);
  return "0x" + digits;
}

}  // namespace corvane
