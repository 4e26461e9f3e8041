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

/// Where a name that a message shows comes from, which decides when it is
/// quoted.
enum class nameOrigin {
  /// Out of a file: a file of the ROM, an entry of an archive. Shown as it
  /// is where it is printable text that reads as itself, quoted otherwise:
  /// names that hold anything not printable (control bytes, which a console
  /// obeys, invalid UTF-8, invisible characters) and names that begin or
  /// end with a space, which the plain form hides.
  inside,
  /// The player's own disk: the ROM's file, the output folder, the paths
  /// written. The player chose these names and reads them as their file
  /// manager shows them, so they are quoted only where printing them would
  /// act on the console or hide what follows: a control character (C0, DEL,
  /// C1), a bidirectional control (U+202A-U+202E, U+2066-U+2069) or invalid
  /// UTF-8. Spaces, letters and emoji stay as they are.
  disk,
};

/// A name as a message shows it: as it is, or in the quoted form where
/// `origin`'s rule asks for it.
std::string shownName(std::string_view name, nameOrigin origin = nameOrigin::inside);

/// `text` with the ASCII capitals A-Z made small; every other byte as it is.
std::string lowerAscii(std::string_view text);

/// `n` as "0x" and lower-case hexadecimal digits.
std::string hexNumber(uint64_t n);

/// Decodes the UTF-8 sequence that begins at `s[i]`. Returns its code point
/// and sets `len` to its length, or returns -1 with `len` = 1 when no valid
/// sequence begins there (not shortest form, a surrogate, above U+10FFFF,
/// cut short).
int32_t decodeUtf8(std::string_view s, size_t i, size_t& len);

}  // namespace corvane
