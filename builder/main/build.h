// The one build of a run: the user's ROM in, Corvane.cia and Corvane.3dsx out.
//
// The build itself is a pipeline over bytes: given the ROM buffer, the
// template store and `--force`, it checks the ROM's files, packs them and
// hands both files to a disk, printing its progress into a sink. The intake
// (intake.h) reads the ROM through a disk of its own, and into the same kind
// of sink. What reaches the real disk and the console stays at the edge, in
// buildFile, realDisk and realInput, so that the intake and the pipeline run
// in memory under test.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"
#include "main/atomic.h"
#include "main/templates.h"

namespace corvane {

/// Where a build puts its files.
class outputDisk {
 public:
  virtual ~outputDisk() = default;
  /// Creates the folder `path` and every missing parent; an existing folder is fine.
  virtual Error makeFolders(const std::string& path) = 0;
  /// Writes the file `target` with what `produce` writes; it takes its name
  /// only once it is complete (see writeAtomically).
  virtual Error writeFile(const std::string& target, const producer& produce) = 0;
};

/// The disk of the system: makeFolders and writeAtomically.
outputDisk& realDisk();

/// Takes the progress lines of a build, each as it is printed.
using lineSink = std::function<void(std::string_view)>;

/// Checks the files of the ROM buffer `rom` against the manifest of
/// `templates` (refusing a differing ROM unless `force`), then packs them
/// with the templates and writes Corvane.cia and then Corvane.3dsx into
/// `folder` on `disk`, printing "Checking ...", the report, "Packing ..." and
/// a "Writing ..." line before each file into `print`. Returns the first
/// stage's error unchanged.
Error build(ByteView rom, const templateStore& templates, bool force, const std::string& folder,
            const lineSink& print, outputDisk& disk);

/// The build of a run: reads the ROM at `romPath` (taking it out of the
/// archive it may be kept in), builds from it with the embedded templates
/// onto the real disk, into `outFolder` or the ROM's folder when it is
/// empty, and prints the time taken and the closing advice. Prints its
/// progress on standard output; returns the first stage's error unchanged.
Error buildFile(const std::string& romPath, const std::string& outFolder, bool force);

}  // namespace corvane
