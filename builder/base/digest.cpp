/*
 * Spells bytes as hexadecimal text through a digit table.
 */
#include "base/digest.h"

namespace corvane {

std::string hexDigits(ByteView data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (uint8_t b : data) {
    // High four bits first: 0x3f gives "3f".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace corvane
