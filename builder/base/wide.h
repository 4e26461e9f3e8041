// UTF-8 text and the UTF-16 of Windows' own interfaces, and the words of
// its error codes.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

/// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring toWide(std::string_view utf8);
/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string fromWide(std::wstring_view wide);
/// The form of a UTF-8 path that Windows' file functions take: UTF-16, and
/// for long paths the "\\?\" form, which lifts the 260-character limit.
/// A path that holds a NUL names no file and becomes the empty path.
std::wstring systemPath(const std::string& utf8);
/// The system's own words for an error code (GetLastError), without the
/// line end and the full stop that Windows puts after them.
std::string systemText(unsigned long code);

}  // namespace corvane
