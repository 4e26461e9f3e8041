// The Windows program's icon: the project's emblem as an .ico file, the
// form the resource compiler lays into the executable.
#pragma once

#include "base/bytes.h"

namespace corvane {

/// An .ico of the emblem at 16, 24, 32, 48 and 64 pixels as 32-bit
/// bitmaps, and at 256 pixels as a PNG. The same bytes every time.
Bytes makeAppIcon();

}  // namespace corvane
