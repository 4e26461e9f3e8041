// Who the builder is for: the DS game it takes in, the port it makes, the
// files it writes and the templates it carries. Every message, tool and
// fixture that names one of them takes the name from here.
#pragma once

#include "base/facts.h"

namespace corvane {

/// The game code in the DS cartridge header.
inline constexpr char kGameCode[] = "CPUE";
/// The game's name as the messages show it.
inline constexpr char kGameName[] = "Pokémon Platinum (USA)";
/// The short name that marks a file the game does not have.
inline constexpr char kGameShortName[] = "Platinum";

/// The port's name.
inline constexpr char kPortName[] = "Corvane";
/// The two files the builder makes.
inline constexpr char kCiaFile[] = "Corvane.cia";
inline constexpr char k3dsxFile[] = "Corvane.3dsx";

/// The files of the template store. CMakeLists.txt declares their names, as
/// it lays the files of templates/ so named into the executable.
inline constexpr char kManifestTemplate[] = CORVANE_MANIFEST_TEMPLATE;
inline constexpr char kCiaTemplate[] = CORVANE_CIA_TEMPLATE;
inline constexpr char k3dsxTemplate[] = CORVANE_3DSX_TEMPLATE;
inline constexpr char kSmdhTemplate[] = CORVANE_SMDH_TEMPLATE;

}  // namespace corvane
