// Compressing the template files for the builder's store.
#pragma once

#include "base/bytes.h"
#include "base/error.h"

namespace corvane {

/// `data` as one gzip member with no name and no time stamp, so the same
/// input always gives the same bytes. Fails only when zlib does (for want
/// of memory), with zlib's words.
Result<Bytes> gzip(ByteView data);

}  // namespace corvane
