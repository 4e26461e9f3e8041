// The file system of a Nintendo DS cartridge image ("NitroFS"): a file name
// table holding the directory tree and a file allocation table holding where
// each file's bytes lie.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "rom/romfile.h"

namespace corvane {

/// The largest ROM the builder takes: 512 MiB, comfortably above any DS
/// cartridge, and the most the builder will hold in memory.
inline constexpr int64_t kMaxRomSize = 536870912;

/// Checks that `rom` is Pokémon Platinum (USA) and returns every named file
/// of its file system, sorted by path in byte order. Each file's data is a
/// view into `rom`, which must outlive the list. Fails with the first fault
/// found in the header or the tables; no partial list is returned.
Result<std::vector<romFile>> readNitroFS(ByteView rom);

/// True when `rom` passes the first checks of readNitroFS: it is large
/// enough to be a DS ROM and carries the game code of Pokémon Platinum (USA).
bool hasGameCode(ByteView rom);

}  // namespace corvane
