// The 3DSX: the homebrew executable that the Homebrew Launcher starts.
//
// The port's program comes whole from the 3DSX template, which ends with its
// SMDH (title and icon). The output is the template with the build's SMDH in
// place of the template's, its RomFS offset pointing at the template's end,
// and the bare RomFS level-3 image appended there.
#pragma once

#include "base/bytes.h"
#include "base/error.h"
#include "base/writer.h"
#include "romfs/pieces.h"

namespace corvane {

/// Streams the 3DSX made of `tmpl`, `smdh` and the level-3 image `romfs` into
/// `out`. Fails, before writing anything, when the template has no extended
/// header, does not end with an SMDH of `smdh`'s length, or has that SMDH
/// begin inside its header; otherwise returns the writer's first error
/// unchanged. `tmpl` itself is not changed.
Error write3DSX(Writer& out, ByteView tmpl, const pieces& romfs, ByteView smdh);

}  // namespace corvane
