// A stand-in for the port's 3DSX, so the builder builds and runs without
// the port's own files.
#pragma once

#include "base/bytes.h"

namespace corvane {

/// A 3DSX with the extended header (44 bytes), a few KiB of placeholder
/// code, the given SMDH at its very end and a RomFS offset of 0. The same
/// bytes on every call.
Bytes makeStandIn3DSX(ByteView smdh);

}  // namespace corvane
