// The real executable, started as a user would start it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/builder_exe.h"
#include "fixtures/files.h"
#include "fixtures/system.h"
#include "lib/dsrom.h"
#include "main/options.h"
#include "main/platform.h"

#ifdef _WIN32
#include <windows.h>

#include "base/wide.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {
namespace {

using fixtures::ScratchDir;
using fixtures::runResult;

using fixtures::kBanner;
const std::string kPrompt =
    "Drag your Pokémon Platinum (USA) .nds file into this window, then press Enter.\n> ";
const std::string kPause = "\nPress Enter to close.";

runResult run(const std::vector<std::string>& args, const std::string& input = "") {
  return fixtures::runBuilderExe(args, input);
}

std::string usage() { return usageText(baseName(fixtures::kBuilderExe)); }

TEST(Cli, OptionErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string wantLine;
  };
  const Case kCases[] = {
      {{"--colour"}, "flag provided but not defined: -colour"},
      {{"--out"}, "flag needs an argument: -out"},
      {{"--force=yes", "rom.nds"}, "invalid boolean value \"yes\" for -force: parse error"},
      {{"---force"}, "bad flag syntax: ---force"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.wantLine);
    runResult r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.wantLine + "\n" + usage());
  }
}

TEST(Cli, HelpAndVersion) {
  runResult help = run({"-help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err, usage());

  runResult version = run({"--force", "--version", "--out", "x", "rom.nds"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "0.0.1-beta\n");
  EXPECT_EQ(version.err, "");
}

TEST(Cli, PromptWithoutAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string wantOut;
  };
  const Case kCases[] = {
      {"end of input", {}, "", kBanner + kPrompt + kPause},
      {"empty line", {}, "\n", kBanner + kPrompt + kPause},
      {"spaces only", {}, "   \r\n", kBanner + kPrompt + kPause},
      {"two quotes", {}, "\"\"\n", kBanner + kPrompt + kPause},
      {"no pause", {"--no-pause"}, "", kBanner + kPrompt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    runResult r = run(c.args, c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.wantOut);
    EXPECT_EQ(r.err, "\nError: no ROM given\n");
  }
}

TEST(Cli, PromptAnswerIsUnquoted) {
  ScratchDir dir("cli prompt Zoé");
  const std::string missing = pathText(dir / "Pokémon Platinum.nds");
  runResult r = run({"--no-pause"}, "  \"" + missing + "\"\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kPrompt);
  EXPECT_EQ(r.err.rfind("\nError: cannot open " + missing + ": ", 0), 0u) << r.err;
}

// The system would read the answer only up to the NUL and open demo.nds; a
// path that holds a NUL names no file, and is reported like a missing one.
TEST(Cli, PromptAnswerWithNulNamesNoFile) {
  ScratchDir dir("cli prompt NUL");
  const std::string demo = pathText(dir / "demo.nds");
  fixtures::writeFile(demo, buildDsRom(dsRomPlan{}).image);
  const std::string answer = demo + std::string(1, '\0') + "junk";
  Result<fileInfo> missing = fileStatus(pathText(dir / "missing.nds"));
  ASSERT_FALSE(missing);

  runResult r = run({"--no-pause"}, answer + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kPrompt);
  // The NUL is shown as such, in the quoted form (where a backslash is
  // doubled): the name printed as it is would end there.
  std::string quotedDemo;
  for (char c : demo) quotedDemo += c == '\\' ? "\\\\" : std::string(1, c);
  EXPECT_EQ(r.err, "\nError: cannot open \"" + quotedDemo + "\\x00junk\": " + missing.error().message() + "\n");
}

// On Linux a file dropped on a terminal arrives as a shell word or a URI;
// the answer as typed comes first, and the first form that names a file
// after it. An answer that none names is reported as typed.
TEST(Cli, PromptAnswerAsADroppedFile) {
  ScratchDir dir("cli dropped é");
  const std::string folder = pathText(dir.path());
  // Each file is too small to be a ROM, which the build says once it has
  // read the file: the transcript shows which one that was.
  const bool windows = nativePathRules().windows;
  for (const char* name : {"My ROM.nds", "Zoé's ROM.nds", "a b.nds"})
    fixtures::writeFile(dir / name, Bytes(511, 0));
  // A backslash is a character of a name only outside Windows.
  if (!windows) fixtures::writeFile(dir / "a\\ b.nds", Bytes(511, 0));
  struct Case {
    const char* name;
    std::string answer;
    std::string wantRead;  // the file read, or "" when the answer names none
  };
  const Case kCases[] = {
      {"escaped spaces", folder + "/My\\ ROM.nds", windows ? "" : "My ROM.nds"},
      {"file URI", "file://" + folder + "/My%20ROM.nds", windows ? "" : "My ROM.nds"},
      {"apostrophe in single quotes", "'" + folder + "/Zoé'\\''s ROM.nds'",
       windows ? "" : "Zoé's ROM.nds"},
      {"the answer as typed comes first", folder + "/a\\ b.nds", windows ? "" : "a\\ b.nds"},
      {"no form names a file", folder + "/No\\ ROM.nds", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    runResult r = run({"--no-pause"}, c.answer + "\n");
    EXPECT_EQ(r.status, 1);
    if (c.wantRead.empty()) {
      EXPECT_EQ(r.out, kBanner + kPrompt);
      EXPECT_EQ(r.err.rfind("\nError: cannot open " + cleanAnswer(c.answer) + ": ", 0), 0u) << r.err;
    } else {
      EXPECT_EQ(r.out, kBanner + kPrompt + "Reading " + c.wantRead +
                           "\nChecking that it is Pokémon Platinum (USA)\n");
      EXPECT_EQ(r.err, "\nError: the file is too small to be a DS ROM\n");
    }
  }
}

TEST(Cli, IntakeErrors) {
  ScratchDir dir("cli intake Zoé");
  const std::string small = pathText(dir / "small.nds");
  fixtures::writeFile(small, Bytes(511, 0));
  const std::string wrongCode = pathText(dir / "other game.nds");
  dsRomPlan plan;
  plan.gameCode = std::string("AB\x01\"", 4);
  fixtures::writeFile(wrongCode, buildDsRom(plan).image);

  struct Case {
    const char* name;
    std::string path;
    std::string wantOut;
    std::string wantErr;
  };
  const Case kCases[] = {
      {"511 bytes", small, "Reading small.nds\nChecking that it is Pokémon Platinum (USA)\n",
       "the file is too small to be a DS ROM"},
      {"wrong game code", wrongCode,
       "Reading other game.nds\nChecking that it is Pokémon Platinum (USA)\n",
       "this is not Pokémon Platinum (USA): its game code is \"AB\\x01\\\"\", not \"CPUE\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    runResult r = run({"--no-pause", c.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + c.wantOut);
    EXPECT_EQ(r.err, "\nError: " + c.wantErr + "\n");
  }
}

TEST(Cli, MissingPathAndFolder) {
  ScratchDir dir("cli paths é");
  const std::string missing = pathText(dir / "no such.nds");
  runResult r = run({"--no-pause", missing, "ignored extra"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err.rfind("\nError: cannot open " + missing + ": ", 0), 0u) << r.err;

  // Each system has its own words for reading a folder (Windows says
  // access is denied); the builder says what it is, before reading.
  const std::string folder = pathText(dir / "a folder.nds");
  ASSERT_FALSE(makeFolders(folder));
  for (const std::string& path : {folder, pathText(dir.path().root_path())}) {
    SCOPED_TRACE(path);
    r = run({"--no-pause", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "\nError: " + path + " is a folder, not a DS ROM\n");
  }
}

// A pipe or a device is no ROM: a pipe would hold the read for ever (with
// no writer, or with one that keeps it open), and a device such as
// /dev/zero never ends. Each is refused before anything is read.
TEST(Cli, PipesAndDevicesAreNotFiles) {
  ScratchDir dir("cli not a file");
  struct Case {
    std::string path;
    std::string name;
  };
  std::vector<Case> cases;
#ifdef _WIN32
  // Two instances of the pipe wait for a client: the size query takes one
  // and the read the other.
  const std::string pipe = "\\\\.\\pipe\\corvane-test-" + std::to_string(GetCurrentProcessId());
  HANDLE servers[2];
  for (HANDLE& h : servers) {
    h = CreateNamedPipeW(toWide(pipe).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 2, 4096, 4096,
                         0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
  }
  cases = {{"NUL", "NUL"}, {pipe, "corvane-test-" + std::to_string(GetCurrentProcessId())}};
#else
  const std::string lonely = pathText(dir / "fifo");
  const std::string written = pathText(dir / "fifo with a writer");
  ASSERT_EQ(mkfifo(lonely.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(written.c_str(), 0600), 0);
  // Opened for reading and writing, the pipe does not wait for a reader;
  // the bytes put in it are what a reader would get.
  const int writer = open(written.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "CPUE", 4), 4);
  cases = {{lonely, "fifo"}, {written, "fifo with a writer"}, {"/dev/zero", "zero"}};
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    runResult r = run({"--no-pause", c.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "Reading " + c.name + "\n");
    EXPECT_EQ(r.err, "\nError: " + c.name + " is not a file\n");
  }
#ifdef _WIN32
  for (HANDLE h : servers) CloseHandle(h);
#else
  close(writer);
#endif
}

// Unlike an answer at the prompt, a path given on the command line is used
// exactly as given, and the size query before the read follows links.
TEST(Cli, CommandLinePathIsTakenAsGiven) {
  ScratchDir dir("cli given é");
  fixtures::writeFile(dir / "rom.nds", buildDsRom(dsRomPlan{}).image);
  runResult r = fixtures::runBuilderExe({"--no-pause", " rom.nds"}, "", pathText(dir.path()));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err.rfind("\nError: cannot open  rom.nds: ", 0), 0u) << r.err;

  // Where the platform lets the tests make links.
  const std::string link = pathText(dir / "link to nothing.nds");
  std::error_code ec;
  std::filesystem::create_symlink(dir / "nothing.nds", utf8Path(link), ec);
  if (ec) return;
  r = run({"--no-pause", link});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err.rfind("\nError: cannot open " + link + ": ", 0), 0u) << r.err;
}

TEST(Cli, SizeLimit) {
  ScratchDir dir("cli size");
  const std::string exact = pathText(dir / "exact.nds");
  const std::string over = pathText(dir / "over.nds");
  ASSERT_TRUE(fixtures::makeSparseFile(exact, 536870912));
  ASSERT_TRUE(fixtures::makeSparseFile(over, 536870913));

  runResult r = run({"--no-pause", over});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "\nError: over.nds is too big to be a DS ROM\n");

  r = run({"--no-pause", exact});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "Reading exact.nds\nChecking that it is Pokémon Platinum (USA)\n");
  EXPECT_EQ(r.err,
            "\nError: this is not Pokémon Platinum (USA): its game code is "
            "\"\\x00\\x00\\x00\\x00\", not \"CPUE\"\n");
}

}  // namespace
}  // namespace corvane
