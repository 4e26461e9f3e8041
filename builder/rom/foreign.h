// Files that players give in place of their ROM and that are plainly no DS
// ROM: the builder's own outputs, a 3DS cartridge image, pictures, programs,
// compressed streams the builder does not read, save files. Each is named
// for what it is, with what to give instead, where the ROM reader could
// only say that its game code is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"

namespace corvane {

/// The CRC-16 that DS headers and icon/title blocks carry (CRC-16/MODBUS:
/// reflected polynomial 0xA001, starting from 0xFFFF).
uint16_t crc16(ByteView data);

/// The error for `file`, called `fileName` on the disk and `shown` in
/// messages, when it is plainly no DS ROM: told by its own signature, or,
/// for a file with a save file's extension (.sav, .dsv, .dss), by having
/// no DS header. None when it may be a DS ROM (it carries a DS header, or
/// Pokémon Platinum's game code) or is nothing known: the ROM reader's own
/// words then say what is wrong with it.
Error notADsRom(ByteView file, std::string_view fileName, const std::string& shown);

}  // namespace corvane
