// The intake of a build: the player's ROM file, opened once, and either read
// whole or taken out of the archive it is kept in.
#pragma once

#include <memory>
#include <string>

#include "base/bytes.h"
#include "base/error.h"
#include "base/reader.h"
#include "main/build.h"
#include "main/platform.h"
#include "rom/nitrofs.h"

namespace corvane {

/// What the intake opened: what the path names and, for a file, its bytes.
struct openedPath {
  fileKind kind = fileKind::file;
  std::unique_ptr<Reader> file;
};

/// Where a build finds the ROM.
class inputDisk {
 public:
  virtual ~inputDisk() = default;
  /// Opens `path` for reading, whatever it names; fails in the system's own
  /// words alone, without the path.
  virtual Result<openedPath> open(const std::string& path) = 0;
};

/// The files of the system, opened as InputFile opens them.
inputDisk& realInput();

/// Opens the ROM at `romPath` on `disk` and returns its bytes: the file
/// itself, or the one .nds file of the archive it is (see
/// takeRomFromArchive). Prints "Reading NAME" into `print` once the file is
/// known to be one to read, and the entry's name when it came out of an
/// archive. Fails with "cannot open PATH: ..." when the path cannot be
/// opened, "PATH is a folder, not a DS ROM", "NAME is not a file" for
/// anything else that is no file, "NAME is too big to be a DS ROM" past
/// `limit` bytes (before anything is read where the file's size tells), the
/// archive's refusal, or the read's error.
Result<FileBytes> readRom(const std::string& romPath, inputDisk& disk, const lineSink& print,
                          int64_t limit = kMaxRomSize);

}  // namespace corvane
