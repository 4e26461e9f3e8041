#include "rom/foreign.h"

#include <algorithm>
#include <iterator>

#include "base/game.h"
#include "base/text.h"
#include "cia/cia_layout.h"
#include "rom/ds_layout.h"
#include "rom/nitrofs.h"
#include "threedsx/threedsx_layout.h"

namespace corvane {
namespace {

// A kind of file told by the bytes at a fixed offset, and how the message
// calls it.
struct signature {
  uint64_t at;
  std::string_view magic;
  const char* kind;
};

// Magic numbers of four bytes or more (three for JPEG, whose marker byte
// follows), none of which a DS header holds where they lie: a DS header
// begins with the game's title in capitals, and 0x100 lies in its logo.
constexpr signature kKinds[] = {
    {k3dsxMagicAt, "3DSX", "a 3DSX (a 3DS program, as the builder makes)"},
    {kNcsdMagicAt, "NCSD", "a 3DS cartridge image"},
    {0, "\x89PNG\r\n\x1A\n", "a picture (PNG)"},
    {0, "\xFF\xD8\xFF", "a picture (JPEG)"},
    {0, "GIF87a", "a picture (GIF)"},
    {0, "GIF89a", "a picture (GIF)"},
    {0, "\x7F" "ELF", "a program (ELF)"},
};

// Compressed streams that libarchive reads here only in formats of their
// own, and the names of their compressions.
constexpr signature kCompressions[] = {
    {0, "\x28\xB5\x2F\xFD", "Zstandard"},
    {0, "\x04\x22\x4D\x18", "LZ4"},
    {0, "\x02\x21\x4C\x18", "LZ4"},  // its older frame
};

constexpr std::string_view kSaveExtensions[] = {".sav", ".dsv", ".dss"};

bool holds(ByteView file, uint64_t at, std::string_view magic) {
  return inRange(file.size(), at, magic.size()) && asText(file.subspan(at, magic.size())) == magic;
}

// A CIA has no magic, but its header's size is always 0x2020 and its
// certificate chain always 0xA00 bytes.
bool isCia(ByteView file) {
  return file.size() >= kCiaHeaderSize && le32(file, kCiaHeaderSizeAt) == kCiaHeaderSize &&
         le32(file, kCiaCertsSizeAt) == 0xA00;
}

// "BM" alone is too short to tell a picture by: the file's size follows it,
// and the second header, of one of the sizes its versions have, at 14.
bool isBmp(ByteView file) {
  if (!holds(file, 0, "BM") || file.size() < 18 || le32(file, 2) != file.size()) return false;
  const uint32_t info = le32(file, 14);
  return info == 12 || info == 40 || info == 52 || info == 56 || info == 108 || info == 124;
}

// A Windows program: "MZ", and at the offset in its word at 0x3C the
// signature of the program's own header.
bool isWindowsProgram(ByteView file) {
  if (!holds(file, 0, "MZ") || file.size() < 0x40) return false;
  return holds(file, le32(file, 0x3C), std::string_view("PE\0\0", 4));
}

bool hasDsHeader(ByteView file) {
  return file.size() >= kDsHeaderSize && le16(file, kDsHeaderCrcAt) == crc16(file.first(kDsHeaderCrcAt));
}

}  // namespace

uint16_t crc16(ByteView data) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

Error notADsRom(ByteView file, std::string_view fileName, const std::string& shown) {
  if (hasGameCode(file) || hasDsHeader(file)) return Error();
  const std::string giveTheRom = std::string(": give the builder your ") + kGameName + " .nds file";
  const auto is = [&](std::string_view kind) {
    return Error(shown + " is " + std::string(kind) + ", not a DS ROM" + giveTheRom);
  };
  for (const signature& s : kKinds) {
    if (holds(file, s.at, s.magic)) return is(s.kind);
  }
  if (isCia(file)) return is("a CIA (a 3DS title, as the builder makes)");
  if (isBmp(file)) return is("a picture (BMP)");
  if (isWindowsProgram(file)) return is("a Windows program");
  for (const signature& s : kCompressions) {
    if (holds(file, s.at, s.magic)) {
      return Error(shown + " is compressed with " + s.kind +
                   ", which the builder does not read: take the .nds file out of it first");
    }
  }
  const std::string name = lowerAscii(fileName);
  for (std::string_view extension : kSaveExtensions) {
    if (name.ends_with(extension)) return Error(shown + " is a save file, not the ROM" + giveTheRom);
  }
  return Error();
}

}  // namespace corvane
