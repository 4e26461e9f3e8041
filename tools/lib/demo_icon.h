// The demo ROM's icon: an original emblem of this project (a cream feather
// on a teal medallion in a gold ring), not taken from any game.
#pragma once

#include "base/bytes.h"
#include "lib/dsrom.h"

namespace corvane {

/// The 32x32 icon as a DS icon/title block holds it: 16 tiles of 8x8
/// pixels, row by row, 4 bits a pixel with the left pixel of a pair in the
/// low nibble; 512 bytes. Index 0 is transparent.
Bytes demoIconBitmap();

/// The icon's 16 colours in the DS 15-bit form (red in bits 0-4, green
/// 5-9, blue 10-14), u16 little-endian; 32 bytes.
Bytes demoIconPalette();

/// Both, as the ROM fixture builder takes them.
dsIconArt demoIconArt();

}  // namespace corvane
