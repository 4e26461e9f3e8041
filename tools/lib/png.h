// PNG files of pictures, for looking at icons and for the Windows icon.
#pragma once

#include "base/bytes.h"
#include "smdh/icon.h"

namespace corvane {

/// `img` as an 8-bit PNG: RGB, or RGBA with every pixel opaque when
/// `opaqueAlpha`. Every row has filter 0, the whole in one IDAT; the same
/// picture always gives the same bytes.
Bytes encodePng(const image& img, bool opaqueAlpha = false);

}  // namespace corvane
