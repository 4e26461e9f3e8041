// The DS icon: the 32x32 16-colour picture in a cartridge's icon/title block.
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"
#include "base/error.h"

namespace corvane {

/// The side of the DS icon in pixels.
inline constexpr int kDsIconSize = 32;

/// A decoded DS icon. Both arrays are indexed [row][column], row 0 at the
/// top, column 0 at the left. A transparent pixel has its flag clear and the
/// colour (0, 0, 0).
struct dsIconImage {
  /// Red, green and blue, 0 to 255 each.
  std::array<std::array<std::array<uint8_t, 3>, kDsIconSize>, kDsIconSize> rgb{};
  /// Set where the pixel is opaque.
  std::array<std::array<bool, kDsIconSize>, kDsIconSize> opaque{};
};

/// Decodes the icon of the whole ROM `rom`. Fails with "the ROM has no DS
/// icon" when the ROM names no icon/title block or the block is cut short
/// before the end of its palette.
Result<dsIconImage> dsIcon(ByteView rom);

}  // namespace corvane
