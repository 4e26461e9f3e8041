// The manifest of the game's expected files and the check of a ROM's files
// against it.
//
// Format: one record a line, "sha1 size path", split at the first two
// spaces only (the path is the rest of the line and may hold spaces). Lines
// end with "\n" or "\r\n"; the last line needs no line end. Lines with fewer
// than two spaces are skipped. A path that stands twice keeps its last line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "rom/romfile.h"

namespace corvane {

/// The manifest's record of one file.
struct manifestEntry {
  /// The SHA-1 digest as the manifest writes it (40 lower-case hex digits).
  std::string sha1;
  /// Signed, as the size field is read as any signed decimal: a negative
  /// size is a valid line that no file matches, rather than a parse error
  /// or a huge unsigned size.
  int64_t size = 0;
};

/// Path (compared byte for byte) to its record.
using manifest = std::map<std::string, manifestEntry>;

/// The longest line the manifest may hold, line end not counted.
constexpr size_t kMaxManifestLine = 65535;

/// Parses a manifest. Fails on the first line whose size field is not a
/// signed 64-bit decimal number, or that is longer than kMaxManifestLine.
Result<manifest> parseManifest(ByteView text);

/// The differences between a ROM's files and the manifest, sorted in byte
/// order: "path (not in Platinum)" for a file the manifest lacks, the bare
/// path for a file whose size or SHA-1 differs, "path (missing)" for a
/// manifest path the ROM lacks. A file is hashed only when its size matches.
/// Each path shows as shownName gives it: a name that is not printable, or
/// that begins or ends with a space, is quoted. Fails when the system's
/// SHA-1 does. The hashing is spread over the machine's cores, with a MiB
/// of the files' bytes at least to each thread.
Result<std::vector<std::string>> verifyFiles(const std::vector<romFile>& files, const manifest& m);

/// verifyFiles with the hashing split into `parts` runs of files of about the
/// same number of bytes, each on a thread of its own; 0 counts as 1, and
/// there are never more runs than bytes to hash.
Result<std::vector<std::string>> verifyFiles(const std::vector<romFile>& files, const manifest& m,
                                             size_t parts);

/// Compares the files with the manifest and appends the verification
/// report to `out`. Returns the refusal when anything differs and `force`
/// is false, success otherwise; the SHA-1's failure, with `out` unchanged,
/// when the system's SHA-1 fails.
Error reportDifferences(const std::vector<romFile>& files, const manifest& m, bool force,
                        std::string& out);

/// The manifest of `files`: "sha1 size path\n" lines sorted by path, with
/// lower-case digests. Fails when the system's SHA-1 does.
Result<std::string> formatManifest(const std::vector<romFile>& files);

}  // namespace corvane
