// One file of the DS ROM's file system.
#pragma once

#include <string>

#include "base/bytes.h"

namespace corvane {

struct romFile {
  /// Directory names from the root down, each followed by "/", then the
  /// file's name; the name bytes as the ROM stores them.
  std::string path;
  /// The file's bytes, a view into the ROM buffer (possibly empty).
  ByteView data;
};

}  // namespace corvane
