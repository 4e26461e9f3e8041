// The demo ROM: a DS image of our own with the game code the builder
// expects, so that the builder can be tried without any game data.
#pragma once

#include "base/bytes.h"
#include "lib/dsrom.h"

namespace corvane {

/// What the demo ROM is laid out from: its files and its icon.
dsRomPlan demoRomPlan();

/// A DS image with the game's code, a few MB of generated placeholder
/// files in nested folders (some names with spaces) and an original icon.
/// The same bytes on every call: buildDsRom of demoRomPlan.
Bytes makeDemoRom();

}  // namespace corvane
