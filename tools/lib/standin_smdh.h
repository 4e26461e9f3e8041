// A stand-in for the SMDH template, for builds and tests without the port's
// own icon file.
#pragma once

#include "base/bytes.h"

namespace corvane {

/// A deterministic 14016-byte SMDH: magic "SMDH", version 0, all 16 titles
/// "Corvane" / "Corvane (stand-in build)" / "Corvane project", settings
/// zero but for the region lock (all regions), and both icons showing an
/// original placeholder emblem (an amber open ring and a cream dot on a
/// dusk-blue tile).
Bytes makeStandInSmdh();

}  // namespace corvane
