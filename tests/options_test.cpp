/*
 * Checks how the builder reads what a user gives it: command-line arguments through parseArgs, and
 * a typed or dropped path through cleanAnswer and droppedPathForms; it also pins the usage text.
 * Most tests are tables whose rows hold an input and the exact result, run by one loop under
 * SCOPED_TRACE so that a failure names its row. Bad arguments come back as an outcome with a
 * message, which the rows compare in full, so rewording an error means changing its row.
 */
#include "main/options.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using outcome = parsedArgs::outcome;

// Options are read from the left until the first positional argument, a lone dash or a double
// dash. An option that needs a value takes the next argument unseen: in "--out --force rom.nds",
// out becomes "--force", force stays false and rom.nds is the ROM.
TEST(ParseArgs, Syntax) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    outcome want;
    // Empty for run and help. Errors about a known or undefined option name it with one dash
    // however it was typed, so "--colour" is reported as "-colour"; a syntax error quotes the
    // argument as it stands.
    std::string wantMessage;
    std::string wantOut;
    bool wantForce;
    std::vector<std::string> wantPositional;
  };
  // Order within a row matters. Help ends the parsing, so the undefined "--colour" after it is no
  // error, and a repeated option keeps its last value, even when that is empty or false.
  const Case kCases[] = {
      {"nothing", {}, outcome::run, "", "", false, {}},
      {"rom only", {"rom.nds"}, outcome::run, "", "", false, {"rom.nds"}},
      {"one or two dashes", {"-force", "--out", "x", "r"}, outcome::run, "", "x", true, {"r"}},
      {"option after the ROM is positional", {"rom.nds", "--force"}, outcome::run, "", "", false,
       {"rom.nds", "--force"}},
      {"out takes the next argument whatever it is", {"--out", "--force", "rom.nds"}, outcome::run,
       "", "--force", false, {"rom.nds"}},
      {"value after equals", {"--out=a=b", "r"}, outcome::run, "", "a=b", false, {"r"}},
      {"empty out is no out", {"--out=x", "--out=", "r"}, outcome::run, "", "", false, {"r"}},
      {"last value wins", {"--force", "--force=false"}, outcome::run, "", "", false, {}},
      {"switch values", {"-force=T"}, outcome::run, "", "", true, {}},
      {"double dash ends options", {"--", "--force"}, outcome::run, "", "", false, {"--force"}},
      {"single dash is positional", {"-", "--force"}, outcome::run, "", "", false, {"-", "--force"}},
      {"help", {"--help", "--colour"}, outcome::help, "", "", false, {}},
      {"h with a value is help", {"-h=1"}, outcome::help, "", "", false, {}},
      {"undefined", {"--colour"}, outcome::error, "flag provided but not defined: -colour", "",
       false, {}},
      {"undefined with value", {"-colour=red"}, outcome::error,
       "flag provided but not defined: -colour", "", false, {}},
      {"three dashes", {"---force"}, outcome::error, "bad flag syntax: ---force", "", false, {}},
      {"name begins with equals", {"--=x"}, outcome::error, "bad flag syntax: --=x", "", false, {}},
      {"out without value", {"--out"}, outcome::error, "flag needs an argument: -out", "", false, {}},
      {"bad switch value", {"--force=yes"}, outcome::error,
       "invalid boolean value \"yes\" for -force: parse error", "", false, {}},
      {"bad switch value quoted", {"-no-pause=\"x\n"}, outcome::error,
       "invalid boolean value \"\\\"x\\n\" for -no-pause: parse error", "", false, {}},
      // U+0600, a format character, and U+0378, unassigned.
      {"bad switch value not printable", {"--force=\xd8\x80\xcd\xb8"}, outcome::error,
       "invalid boolean value \"\\u0600\\u0378\" for -force: parse error", "", false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    parsedArgs r = parseArgs(c.args);
    EXPECT_EQ(r.what, c.want);
    EXPECT_EQ(r.message, c.wantMessage);
    // Options are compared only after a run outcome; for help and errors the last three columns
    // are mere fill.
    if (r.what == outcome::run) {
      EXPECT_EQ(r.opts.out, c.wantOut);
      EXPECT_EQ(r.opts.force, c.wantForce);
      EXPECT_EQ(r.opts.positional, c.wantPositional);
    }
  }
}

// Unlike help, version has no outcome of its own: it is a switch under outcome run, so a caller
// has to look at opts.version itself.
TEST(ParseArgs, SwitchesAndVersion) {
  parsedArgs r = parseArgs({"--no-pause", "-version", "--force=1"});
  ASSERT_EQ(r.what, outcome::run);
  EXPECT_TRUE(r.opts.noPause);
  EXPECT_TRUE(r.opts.version);
  EXPECT_TRUE(r.opts.force);
}

// The program name goes into the usage line alone. The options are listed by name with one dash,
// and the description follows four spaces and a tab, so any change of wording, version or spacing
// shows here.
TEST(UsageText, ListsEveryOption) {
  EXPECT_EQ(usageText("corvane-builder.exe"),
            "Corvane builder 0.0.1-beta\n"
            "\n"
            "usage: corvane-builder.exe [--out folder] [--force] [rom.nds]\n"
            "\n"
            "  -force\n"
            "    \tbuild even if the ROM's files differ from Pokémon Platinum (USA)\n"
            "  -no-pause\n"
            "    \tdo not wait for Enter before closing\n"
            "  -out string\n"
            "    \tfolder for the game files (default: the ROM's folder)\n"
            "  -version\n"
            "    \tprint the version\n");
}

// The order is trim, then remove one matching pair of quotes, then stop. For a quoted " rom.nds "
// with a line end, the line end goes, then the quotes, and the inner spaces stay as part of the
// name. A pair takes two characters, so a lone quote is kept.
TEST(CleanAnswer, TrimsAndUnquotesOnce) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // The Unicode row has U+00A0 and U+3000 in front and U+2009 behind, so trimming ASCII spaces
  // alone would fail it.
  const Case kCases[] = {
      {"line end", "rom.nds\r\n", "rom.nds"},
      {"double quotes", "  \"C:\\Users\\Zoé\\Jeux\\Pokémon Platinum.nds\" \n",
       "C:\\Users\\Zoé\\Jeux\\Pokémon Platinum.nds"},
      {"single quotes", "'/home/zoé/my rom.nds'\n", "/home/zoé/my rom.nds"},
      {"mismatched quotes stay", "\"rom.nds'\n", "\"rom.nds'"},
      {"only two quotes", "\"\"\n", ""},
      {"a lone quote stays", "\"\n", "\""},
      {"not trimmed again", "\" rom.nds \"\n", " rom.nds "},
      {"unicode spaces", "\xc2\xa0\xe3\x80\x80rom.nds\xe2\x80\x89\n", "rom.nds"},
      {"spaces only", "   \t\n", ""},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cleanAnswer(c.in), c.want);
  }
}

// What a terminal or a file manager on Linux makes of a dropped file, and
// the path it stands for.
TEST(DroppedPathForms, UndoesEachFormOfADrop) {
  const PathRules posix{false};
  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::string> want;
  };
  // An empty list means the answer has no other reading as a drop. The apostrophe row is what is
  // left of a shell-quoted path without its outer quotes: undoing backslashes alone gives three
  // apostrophes, undoing the whole quote-backslash sequence gives one. Both readings are returned,
  // in that order. In a URI, hex digits of either case count, and one bad escape or a NUL rejects
  // the whole answer.
  const Case kCases[] = {
      {"plain path", "/home/zoé/My ROM.nds", {}},
      {"escaped spaces", "/home/zoé/My\\ ROM.nds", {"/home/zoé/My ROM.nds"}},
      {"escaped shell characters", "My\\ ROM\\ \\(1\\)\\&\\'s\\\\.nds", {"My ROM (1)&'s\\.nds"}},
      {"backslash at the end stays", "rom\\", {}},
      {"file URI", "file:///home/zo%C3%A9/My%20ROM%2b%25.nds", {"/home/zoé/My ROM+%.nds"}},
      {"file URI with localhost", "file://localhost/a%20b.nds", {"/a b.nds"}},
      {"file URI of another host", "file://server/a.nds", {}},
      {"bad escape", "file:///a%2.nds", {}},
      {"escape cut short", "file:///a%2", {}},
      {"escape of a NUL", "file:///a%00.nds", {}},
      {"apostrophe in single quotes", "/home/zoé/Zoé'\\''s ROM.nds",
       {"/home/zoé/Zoé'''s ROM.nds", "/home/zoé/Zoé's ROM.nds"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(droppedPathForms(c.answer, posix), c.want);
  }
  // Under Windows' rules a backslash separates folders, and a dropped file
  // arrives as a plain path.
  const PathRules windows{true};
  // Undoing backslashes in the first answer would give "C:My ROM.nds", a different path, so none
  // of the POSIX forms may be tried here.
  for (const char* answer : {"C:\\My\\ ROM.nds", "file:///C:/a%20b.nds", "a'\\''b.nds"}) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(droppedPathForms(answer, windows), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace corvane
