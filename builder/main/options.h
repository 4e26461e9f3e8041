// The command line: four options before an optional ROM path.
#pragma once

#include <string>
#include <vector>

#include "base/facts.h"
#include "main/platform.h"

namespace corvane {

/// The version the builder prints, as CMakeLists.txt declares it.
inline constexpr const char* kVersion = CORVANE_VERSION;
/// Who holds the builder's copyright, as its licence (LICENSE) names them.
inline constexpr const char* kAuthors = CORVANE_AUTHORS;
inline constexpr const char* kCopyright = CORVANE_COPYRIGHT;

struct options {
  std::string out;
  bool force = false;
  bool noPause = false;
  bool version = false;
  /// The arguments from the first one that is not an option on.
  std::vector<std::string> positional;
};

/// What the option parser made of the command line.
struct parsedArgs {
  enum class outcome { run, help, error };
  outcome what = outcome::run;
  options opts;
  /// For an error: the line that names it (without its line end).
  std::string message;
};

/// Parses the arguments that follow the program's name.
parsedArgs parseArgs(const std::vector<std::string>& args);

/// The builder's name and version, the first line of the banner and of the
/// usage listing (without its line end).
std::string titleLine();

/// The usage listing, with `program` as the name the builder was started by.
std::string usageText(const std::string& program);

/// The answer to the ROM prompt with white space trimmed from both ends and
/// one pair of matching enclosing quotes removed.
std::string cleanAnswer(const std::string& line);

/// Other readings of a (cleaned) prompt answer, for when it names no file
/// as it stands, in the order they are to be tried. A file dropped on a
/// terminal or copied from a file manager on Linux arrives in the form of a
/// shell word or a link: with a backslash before each special character
/// (My\ ROM.nds), as a file:// URI with percent escapes
/// (file:///home/me/My%20ROM.nds), or in single quotes with each apostrophe
/// written '\'' (the outer quotes are gone by now). Each form is undone on
/// its own; an answer that holds none gives none, and neither does any
/// answer under Windows' rules, where a backslash separates folders.
std::vector<std::string> droppedPathForms(const std::string& answer, PathRules rules);

}  // namespace corvane
