// Text helpers for the builder's messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

/// `s` between double quotes with escapes: printable characters (valid
/// UTF-8 included) as they are, \" and \\, the C escapes \a \b \f \n \r \t \v,
/// other control bytes, 0x7F and invalid UTF-8 bytes as \xNN, and other
/// non-printable characters as \uNNNN or \UNNNNNNNN.
// Call it qualified: for a std::string argument, lookup would find std::quoted.
std::string quoted(std::string_view s);

/// A name as a message shows it (a file of the ROM, an entry of an
/// archive): as it is where it is printable text that reads as itself, in
/// the quoted form otherwise. Quoted are names that hold anything not
/// printable (control bytes, which a console obeys, invalid UTF-8, invisible
/// characters) and names that begin or end with a space, which the plain
/// form hides.
std::string shownName(std::string_view name);

/// `n` as "0x" and lower-case hexadecimal digits.
std::string hexNumber(uint64_t n);

/// Decodes the UTF-8 sequence that begins at `s[i]`. Returns its code point
/// and sets `len` to its length, or returns -1 with `len` = 1 when no valid
/// sequence begins there (not shortest form, a surrogate, above U+10FFFF,
/// cut short).
int32_t decodeUtf8(std::string_view s, size_t i, size_t& len);

}  // namespace corvane
