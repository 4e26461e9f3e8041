// Who the builder is for: the DS game it takes in, the port it makes, the
// files it writes and the templates it carries. Every message, tool and
// fixture that names one of them takes the name from here.
//
// CMakeLists.txt reads the template names below (the constants whose names
// end in "Template") to know which files of templates/ to lay into the
// executable, so keep each on one line of the form shown.
#pragma once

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

/// The files of the template store.
inline constexpr char kManifestTemplate[] = "manifest.txt";
inline constexpr char kCiaTemplate[] = "template.cia.gz";
inline constexpr char k3dsxTemplate[] = "template.3dsx.gz";
inline constexpr char kSmdhTemplate[] = "icon.smdh";

}  // namespace corvane
