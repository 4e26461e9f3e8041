// The project's own placeholder emblem, original art drawn from a few
// shapes (an amber open ring and a cream dot on a dusk-blue tile): the
// stand-in 3DS icons and the Windows program's icon show it.
#pragma once

#include <cstdint>

#include "smdh/icon.h"

namespace corvane {

/// The emblem `side` pixels square: drawn at four times that size and
/// averaged down, so that its curves come out smooth at any size.
image drawEmblem(int64_t side);

}  // namespace corvane
