// Whole-file reading and writing for the tools and the tests, with UTF-8
// paths.
#pragma once

#include <filesystem>
#include <string>

#include "base/bytes.h"
#include "base/error.h"

namespace corvane {

/// A path made from UTF-8 text (names with é survive on every platform).
std::filesystem::path utf8Path(const std::string& utf8);
/// A path as UTF-8 text.
std::string pathText(const std::filesystem::path& p);

/// The whole content of a file, or an error naming it.
Result<Bytes> loadFile(const std::filesystem::path& p);
/// Writes `data` as the whole content of a file, or names it in an error.
Error saveFile(const std::filesystem::path& p, ByteView data);

}  // namespace corvane
