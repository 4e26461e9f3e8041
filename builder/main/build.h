// The one build of a run: the user's ROM in, Corvane.cia and Corvane.3dsx out.
#pragma once

#include <string>

#include "base/error.h"

namespace corvane {

/// Reads the ROM at `romPath`, checks its files against the manifest
/// (refusing a differing ROM unless `force`), and writes both output files
/// into `outFolder`, or the ROM's folder when it is empty. Prints its
/// progress on standard output; returns the first stage's error unchanged.
Error build(const std::string& romPath, const std::string& outFolder, bool force);

}  // namespace corvane
