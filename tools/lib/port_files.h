// The checks a packager's port files go through before they are laid into
// the builder, so that a broken file is refused when the builder is
// packaged and never on a player's machine.
#pragma once

#include "base/bytes.h"
#include "base/error.h"

namespace corvane {

/// Puts the CIA and 3DSX templates, the SMDH and the manifest text through
/// the checks the builder makes when it runs, on a one-file RomFS. The CIA
/// must agree with itself as checkCiaAgrees checks, and it must come back
/// unchanged when written with its own RomFS and icon:
/// the builder recomputes every size and digest it touches, so a template
/// that differs from its own rewrite holds a field the builder would get
/// wrong. The error names the file at fault.
Error checkPortFiles(ByteView cia, ByteView threedsx, ByteView smdh, ByteView manifestText);

}  // namespace corvane
