// Whole builds with the real executable: the console transcript, the files
// it leaves, and those files read back by the independent readers.
#include <gtest/gtest.h>
#include <zlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/digest.h"
#include "base/text.h"
#include "base/wide.h"
#include "fixtures/archives.h"
#include "fixtures/builder_exe.h"
#include "fixtures/demo_build.h"
#include "fixtures/files.h"
#include "fixtures/system.h"
#include "fixtures/zip.h"
#include "lib/cia_reader.h"
#include "lib/demo_rom.h"
#include "lib/dsrom.h"
#include "lib/gzip.h"
#include "lib/or_exit.h"
#include "lib/romfs_reader.h"
#include "lib/standin_3dsx.h"
#include "lib/standin_cia.h"
#include "lib/standin_smdh.h"
#include "lib/writers.h"
#include "main/platform.h"
#include "main/templates.h"
#include "rom/manifest.h"
#include "smdh/icon.h"
namespace corvane {
namespace {

using fixtures::ScratchDir;
using fixtures::readFile;
using fixtures::runResult;
using fixtures::writeFile;
namespace fs = std::filesystem;

using fixtures::kBanner;
using fixtures::builtWithPortFiles;
using fixtures::demoFiles;
using fixtures::demoRom;
using fixtures::expectOutputBytes;
using fixtures::fileMap;
using fixtures::kAdvice;
using fixtures::kChecking;
using fixtures::wantIcon;

runResult run(const std::vector<std::string>& args, const std::string& workDir = "") {
  return fixtures::runBuilderExe(args, "", workDir);
}

// For runs that only prepare a test: on failure, what the builder said.
::testing::AssertionResult succeeded(const runResult& r) {
  if (r.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "status " << r.status << "\n" << r.out << r.err;
}

// The elapsed time varies from run to run; everything else must match.
std::string withoutTime(const std::string& out) {
  return std::regex_replace(out, std::regex("\nDone in [0-9]+\\.[0-9] s\\.\n"), "\nDone in T s.\n");
}

std::string successTranscript(const std::string& romName, size_t files, const std::string& cia,
                              const std::string& threedsx, const std::string& iconLine = "") {
  return kBanner + "Reading " + romName + "\n" + kChecking + "  All " + std::to_string(files) +
         " game files match.\n" + iconLine + "Packing the game files\nWriting " + cia +
         "\nWriting " + threedsx + "\n\nDone in T s.\n" + kAdvice;
}

Bytes embedded(const char* name) {
  Result<Bytes> b = templateFile(name);
  return b ? *b : Bytes();
}

// The same for the two files a run of the builder left in `folder`, with
// the templates embedded in it.
void expectOutputs(const fs::path& folder, const fileMap& want, wantIcon wantSmdh) {
  EXPECT_FALSE(fs::exists(folder / "Corvane.cia.part"));
  EXPECT_FALSE(fs::exists(folder / "Corvane.3dsx.part"));
  expectOutputBytes(readFile(folder / "Corvane.cia"), readFile(folder / "Corvane.3dsx"),
                    embedded("template.cia.gz"), embedded("icon.smdh"), want, wantSmdh);
}

// The demo ROM in a test folder of its own.
struct buildFixture : demoRom {
  explicit buildFixture(const std::string& name) : dir(name) {}
  ScratchDir dir;
  /// Writes the ROM as `name` in the test's folder; returns its path.
  std::string writeRom(const std::string& name = "rom.nds") const {
    const std::string path = pathText(dir / name);
    writeFile(path, rom);
    return path;
  }
};

#ifndef _WIN32
// How most players meet the builder: it starts in a console window of its
// own, the ROM is dragged into the window at the prompt (the console types
// its path, quoted), and Enter closes it at the end. Run in a terminal, the
// native builder reads and writes the terminal; the Windows executable in a
// wine console uses the console's own calls, which no redirected run reaches.
void expectDialogueInATerminal(const std::vector<std::string>& command, const std::string& typedRom,
                               const fs::path& folder, const std::string& shownFolder) {
  buildFixture f("build terminal");
  writeFile(folder / utf8Path("Démo de Zoé.nds"), f.rom);
  runResult r = fixtures::runInTerminal(
      command, {{"> ", "\"" + typedRom + "\"\r"}, {"Press Enter to close.", "\r"}});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const std::string transcript =
      successTranscript("Démo de Zoé.nds", f.fileCount(), shownFolder + "Corvane.cia",
                        shownFolder + "Corvane.3dsx");
  const std::string want =
      kBanner +
      "Drag your Pokémon Platinum (USA) .nds file into this window, then press Enter.\n> \"" +
      typedRom + "\"\n" + transcript.substr(kBanner.size()) + "\nPress Enter to close.\n";
  EXPECT_EQ(withoutTime(r.out), want);
  expectOutputs(folder, f.files, wantIcon::demoRoms);
}

TEST(Build, DialogueInATerminal) {
  REQUIRE_STAND_INS();
  ScratchDir dir("terminal Zoé");
  const std::string folder = pathText(dir.path()) + "/";
  expectDialogueInATerminal({fixtures::kBuilderExe}, folder + "Démo de Zoé.nds", dir.path(), folder);
}

#define REQUIRE_WINE()                                                                        \
  REQUIRE_STAND_INS();                                                                        \
  if (!fs::exists(fixtures::kWindowsBuilderExe)) GTEST_SKIP() << "no " << fixtures::kWindowsBuilderExe; \
  if (std::system("command -v wine >/dev/null 2>&1") != 0) GTEST_SKIP() << "no wine"

TEST(Build, DialogueInAWineConsole) {
  REQUIRE_WINE();
  ScratchDir dir("wine console Zoé");
  std::string folder = "Z:" + pathText(dir.path()) + "/";
  std::replace(folder.begin(), folder.end(), '/', '\\');
  expectDialogueInATerminal({"wine", fixtures::kWindowsBuilderExe}, folder + "Démo de Zoé.nds",
                            dir.path(), folder);
}

// The Windows builder copied into a folder of its own, as a player's
// Downloads folder holds it, with the demo ROM beside it.
struct windowsRun {
  buildFixture f{"wine planted"};
  fs::path exe = f.dir / "corvane-builder.exe";

  windowsRun() { fs::copy_file(fixtures::kWindowsBuilderExe, exe); }

  // Runs it on the ROM under wine, with the DLL load order `overrides`.
  runResult run(const std::string& overrides) {
    std::string rom = "Z:";
    rom += f.writeRom();
    std::replace(rom.begin(), rom.end(), '/', '\\');
    return fixtures::runProgram({"/usr/bin/env", "WINEDLLOVERRIDES=" + overrides, "wine", pathText(exe),
                                "--no-pause", rom},
                               "", pathText(f.dir.path()));
  }
};

// Windows looks for a DLL that is not one of its KnownDLLs beside the
// program first, and so does wine when told to prefer native DLLs. DLLs
// planted there under the names of those a console program may load, and
// whose CNG functions all fail, must never run: the builder loads CNG from
// the system folder only, and tells Windows to do the same for any DLL it
// loads on the builder's behalf.
TEST(Build, PlantedDllsBesideTheWindowsBuilderNeverRun) {
  REQUIRE_WINE();
  if (!fs::exists(fixtures::kPlantedDll)) GTEST_SKIP() << "no " << fixtures::kPlantedDll;
  const char* kNames[] = {"bcrypt",  "bcryptprimitives", "cryptbase", "cryptsp", "version", "dbghelp",
                          "userenv", "winmm",            "uxtheme",   "dwmapi",  "profapi", "sspicli",
                          "ncrypt",  "wldp",             "apphelp",   "secur32"};
  windowsRun w;
  std::string names;
  for (const char* name : kNames) {
    fs::copy_file(fixtures::kPlantedDll, w.f.dir / (std::string(name) + ".dll"));
    if (!names.empty()) names += ",";
    names += name;
  }
  runResult r = w.run("mscoree,mshtml=;" + names + "=n,b");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const fs::directory_entry& e : fs::directory_iterator(w.f.dir.path())) {
    EXPECT_NE(e.path().extension(), ".ran") << pathText(e.path().filename()) << " ran in the builder";
  }
  expectOutputs(w.f.dir.path(), w.f.files, wantIcon::demoRoms);
}

// A system without a usable CNG: the build stops at once with an error line
// and status 1, and nothing is written.
TEST(Build, WindowsBuilderWithoutCng) {
  REQUIRE_WINE();
  windowsRun w;
  // An empty load order: wine refuses to load bcrypt at all.
  runResult r = w.run("mscoree,mshtml=;bcrypt=");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err.rfind("\nError: cannot load bcrypt.dll from the system folder: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_FALSE(fs::exists(w.f.dir / "Corvane.cia"));
  EXPECT_FALSE(fs::exists(w.f.dir / "Corvane.cia.part"));
  EXPECT_FALSE(fs::exists(w.f.dir / "Corvane.3dsx"));
}
#endif

// `base` with the '/'-separated names of `names` appended one by one.
fs::path under(fs::path base, const std::string& names) {
  for (size_t at = 0; at < names.size();) {
    const size_t end = std::min(names.find('/', at), names.size());
    if (end > at) base /= utf8Path(names.substr(at, end - at));
    at = end + 1;
  }
  return base;
}

// The shape of every successful build: the ROM placed in a folder, the
// builder run on it, then the whole transcript and both outputs checked.
TEST(Build, EndToEnd) {
  REQUIRE_STAND_INS();
  // Windows limits plain paths to 260 characters; the builder asks for the
  // long form, so deep folders work as well as short ones.
  std::string deep;
  for (int i = 0; i < 8; ++i) deep += "dossier très profond numéro " + std::to_string(i) + " de Zoé/";
  struct Case {
    const char* name;
    std::string romFolder;  // inside the test's folder, with '/' between names
    std::string romName;
    std::vector<std::string> options;  // before the ROM's path; "--out" is followed by a folder as romFolder
    bool bareName = false;             // run in the ROM's folder with its bare file name
    bool withoutIcon = false;          // the ROM's icon/title block offset cleared
  };
  const Case kCases[] = {
      // Without --no-pause: the closing prompt ends the transcript.
      {"spaces and accents", "Jeux de Zoé/", "Pokémon Platinum.nds", {}},
      {"paths longer than 260 characters", deep, "rom.nds", {"--no-pause"}},
      {"ROM without an icon keeps the plain icon", "", "rom.nds", {"--no-pause"}, false, true},
      // A folder that does not exist yet, with missing parents, written with
      // forward slashes: shown with the system's own separators.
      {"--out a new folder", "", "rom.nds", {"--no-pause", "--out", "new é/deeper"}},
      {"bare file name in the current folder", "", "rom.nds", {"--no-pause"}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    buildFixture f("build Zoé");
    if (c.withoutIcon) putLe32(f.rom, kDsIconAt, 0);
    const fs::path folder = under(f.dir.path(), c.romFolder);
    fs::create_directories(folder);
    const fs::path romPath = folder / utf8Path(c.romName);
    writeFile(romPath, f.rom);

    std::vector<std::string> args;
    fs::path outFolder = folder;
    for (size_t i = 0; i < c.options.size(); ++i) {
      args.push_back(c.options[i]);
      if (c.options[i] != "--out") continue;
      outFolder = under(f.dir.path(), c.options[++i]);
      std::string outText = pathText(outFolder);
      std::replace(outText.begin(), outText.end(), '\\', '/');
      args.push_back(outText);
    }
    args.push_back(c.bareName ? c.romName : pathText(romPath));
    runResult r = run(args, c.bareName ? pathText(folder) : "");

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string want = successTranscript(
        c.romName, f.fileCount(), c.bareName ? "Corvane.cia" : pathText(outFolder / "Corvane.cia"),
        c.bareName ? "Corvane.3dsx" : pathText(outFolder / "Corvane.3dsx"),
        c.withoutIcon ? "  (the ROM has no DS icon: keeping the plain icon)\n" : "");
    if (c.options.empty()) want += "\nPress Enter to close.";
    EXPECT_EQ(withoutTime(r.out), want);
    expectOutputs(outFolder, f.files, c.withoutIcon ? wantIcon::plain : wantIcon::demoRoms);
  }
}

// An ordinary file where the output folder should be: the build stops after
// packing, before any "Writing" line, and the file stays as it was.
TEST(Build, OutFolderThatIsAFile) {
  REQUIRE_STAND_INS();
  buildFixture f("build out");
  const std::string romPath = f.writeRom();
  const std::string blocker = pathText(f.dir / "a file");
  writeFile(blocker, Bytes{1});
  runResult r = run({"--no-pause", "--out=" + blocker, romPath});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "Reading rom.nds\n" + kChecking + "  All " +
                       std::to_string(f.fileCount()) + " game files match.\nPacking the game files\n");
  EXPECT_EQ(r.err.rfind("\nError: ", 0), 0u);
  EXPECT_EQ(readFile(blocker), Bytes{1});
}

TEST(Build, SecondRunReplacesBothFiles) {
  REQUIRE_STAND_INS();
  buildFixture f("build twice");
  const std::string romPath = f.writeRom();
  ASSERT_TRUE(succeeded(run({"--no-pause", romPath})));

  putLe32(f.rom, kDsIconAt, 0);  // the second ROM has no icon: both files change
  writeFile(romPath, f.rom);
  ASSERT_TRUE(succeeded(run({"--no-pause", romPath})));
  expectOutputs(f.dir.path(), f.files, wantIcon::plain);
}

TEST(Build, ThreedsxFailureKeepsTheFinishedCia) {
  REQUIRE_STAND_INS();
  buildFixture f("build 3dsx fails");
  const std::string romPath = f.writeRom();
  // A folder with content where the 3DSX's temporary file must go.
  fs::create_directories(f.dir / "Corvane.3dsx.part");
  writeFile(f.dir / "Corvane.3dsx.part" / "keep", Bytes{1});

  runResult r = run({"--no-pause", romPath});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("Done"), std::string::npos);
  EXPECT_NE(r.out.find("Writing " + pathText(f.dir / "Corvane.3dsx") + "\n"), std::string::npos);
  EXPECT_EQ(r.err, "\nError: " + pathText(f.dir / "Corvane.3dsx.part") + " is a folder, not a file\n");
  EXPECT_FALSE(fs::exists(f.dir / "Corvane.3dsx"));
  EXPECT_FALSE(fs::exists(f.dir / "Corvane.cia.part"));
  Error err = checkCIA(readFile(f.dir / "Corvane.cia"), embedded("template.cia.gz"));
  EXPECT_FALSE(err) << err.message();
}

#ifndef _WIN32
// A "ROM pack" unpacked from a stranger's archive holds the ROM and a
// Corvane.cia.part that links to the player's ~/.bashrc. The native builder
// makes its own file under that name. Wine shows a Unix link to the Windows
// builder as the file it points at, and would delete or write that file
// through it: the Windows builder sees that the name leads elsewhere and
// refuses. Either way the .bashrc stays as it was.
TEST(Build, PlantedLinkAtTheTemporaryName) {
  REQUIRE_STAND_INS();
  const bool wine = fs::exists(fixtures::kWindowsBuilderExe) &&
                    std::system("command -v wine >/dev/null 2>&1") == 0;
  for (bool windowsBuilder : {false, true}) {
    SCOPED_TRACE(windowsBuilder ? "Windows builder under wine" : "native builder");
    if (windowsBuilder && !wine) continue;
    buildFixture f("build planted link");
    const fs::path pack = f.dir / "rompack";
    fs::create_directory(pack);
    const std::string rom = f.writeRom("rompack/Pokemon Platinum (USA).nds");
    const Bytes bashrc = {'a', 'l', 'i', 'a', 's', '\n'};
    writeFile(f.dir / ".bashrc", bashrc);
    ASSERT_TRUE(fixtures::makeLink("../.bashrc", pathText(pack / "Corvane.cia.part")));

    if (!windowsBuilder) {
      runResult r = run({"--no-pause", rom});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      expectOutputs(pack, f.files, wantIcon::demoRoms);
    } else {
      std::string windowsPack = "Z:" + pathText(pack);
      std::replace(windowsPack.begin(), windowsPack.end(), '/', '\\');
      runResult r = fixtures::runProgram({"/usr/bin/env", "WINEDLLOVERRIDES=mscoree,mshtml=", "wine",
                                          fixtures::kWindowsBuilderExe, "--no-pause",
                                          windowsPack + "\\Pokemon Platinum (USA).nds"},
                                         "");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "\nError: " + windowsPack +
                           "\\Corvane.cia.part is a link to another file (remove it, then build "
                           "again)\n");
      EXPECT_FALSE(fs::exists(pack / "Corvane.cia"));
    }
    EXPECT_EQ(readFile(f.dir / ".bashrc"), bashrc);
  }
  if (!wine) GTEST_SKIP() << "no wine: only the native builder ran";
}
#endif

// The disk fills up in the middle of each file in turn: the final names
// never hold a partial file, and the error says what happened.
TEST(Build, FullDisk) {
  REQUIRE_STAND_INS();
  struct Case {
    const char* name;
    long long diskBytes;
    bool wantCia;
  };
  const Case kCases[] = {
      {"in the middle of the CIA", 2 << 20, false},
      {"in the middle of the 3DSX", 6 << 20, true},  // room for the CIA (about 4 MB)
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    buildFixture f("build full disk");
    const std::string romPath = f.writeRom();
    const fs::path disk = f.dir / "small disk";
    fs::create_directories(disk);
    if (!fixtures::mountSmallDisk(pathText(disk), c.diskBytes)) GTEST_SKIP() << "cannot mount a small disk here";
    runResult r = run({"--no-pause", "--out", pathText(disk), romPath});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Done"), std::string::npos);
    for (const char* name : {"Corvane.cia.part", "Corvane.3dsx.part", "Corvane.3dsx"}) {
      EXPECT_FALSE(fs::exists(disk / name)) << name;
    }
    EXPECT_EQ(fs::exists(disk / "Corvane.cia"), c.wantCia);
    if (c.wantCia) {
      Error err = checkCIA(readFile(disk / "Corvane.cia"), embedded("template.cia.gz"));
      EXPECT_FALSE(err) << err.message();
    }
    fixtures::unmountSmallDisk(pathText(disk));
  }
}

// An output folder that turned read-only since the last run: the earlier
// files stay as they were.
TEST(Build, ReadOnlyOutputFolder) {
  REQUIRE_STAND_INS();
  buildFixture f("build read-only");
  const std::string romPath = f.writeRom();
  const fs::path disk = f.dir / "disk";
  fs::create_directories(disk);
  if (!fixtures::mountSmallDisk(pathText(disk), 16 << 20)) GTEST_SKIP() << "cannot mount a small disk here";
  ASSERT_TRUE(succeeded(run({"--no-pause", "--out", pathText(disk), romPath})));
  const Bytes cia = readFile(disk / "Corvane.cia"), threedsx = readFile(disk / "Corvane.3dsx");
  if (fixtures::remountReadOnly(pathText(disk))) {
    putLe32(f.rom, kDsIconAt, 0);
    writeFile(romPath, f.rom);
    runResult r = run({"--no-pause", "--out", pathText(disk), romPath});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Read-only file system"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(disk / "Corvane.cia"), cia);
    EXPECT_EQ(readFile(disk / "Corvane.3dsx"), threedsx);
  }
  fixtures::unmountSmallDisk(pathText(disk));
}

// A ROM of 32 MiB of other files, so that writing takes long enough to be
// cut off (built with --force).
dsRomPlan largeRomPlan() {
  dsRomPlan plan;
  for (int i = 0; i < 8; ++i) {
    plan.entries.push_back({"big/part " + std::to_string(i) + ".bin", placeholderBytes(100 + i, 4 << 20)});
  }
  return plan;
}

// The builder killed at many points while it writes over earlier files:
// each final name holds the complete earlier file or the complete new one.
TEST(Build, KilledWhileWriting) {
  REQUIRE_STAND_INS();
  buildFixture f("build killed");
  const std::string oldRom = f.writeRom("old.nds");
  const std::string newRom = pathText(f.dir / "new.nds");
  writeFile(newRom, buildDsRom(largeRomPlan()).image);

  const fs::path oldOut = f.dir / "old", newOut = f.dir / "new";
  ASSERT_TRUE(succeeded(run({"--no-pause", "--out", pathText(oldOut), oldRom})));
  ASSERT_TRUE(succeeded(run({"--no-pause", "--force", "--out", pathText(newOut), newRom})));
  const Bytes oldCia = readFile(oldOut / "Corvane.cia"), oldX = readFile(oldOut / "Corvane.3dsx");
  const Bytes newCia = readFile(newOut / "Corvane.cia"), newX = readFile(newOut / "Corvane.3dsx");

  const fs::path out = f.dir / "out";
  int killedWhileRunning = 0;
  for (int delayMs : {5, 20, 40, 60, 80, 100, 130, 160, 200, 260, 330, 420}) {
    SCOPED_TRACE(delayMs);
    fs::remove_all(out);
    fs::create_directories(out);
    writeFile(out / "Corvane.cia", oldCia);
    writeFile(out / "Corvane.3dsx", oldX);
    killedWhileRunning += fixtures::runAndKill(
        {fixtures::kBuilderExe, "--no-pause", "--force", "--out", pathText(out), newRom}, delayMs);
    const Bytes cia = readFile(out / "Corvane.cia"), threedsx = readFile(out / "Corvane.3dsx");
    EXPECT_TRUE(cia == oldCia || cia == newCia);
    EXPECT_TRUE(threedsx == oldX || threedsx == newX);
    const bool partLeft = fs::exists(out / "Corvane.cia.part") || fs::exists(out / "Corvane.3dsx.part");
    std::printf("killed after %d ms: CIA %s, 3DSX %s%s\n", delayMs, cia == newCia ? "new" : "old",
                threedsx == newX ? "new" : "old", partLeft ? ", a .part file left" : "");
  }
  EXPECT_GT(killedWhileRunning, 0);
}

#ifndef _WIN32
// `path` as the Windows builder under wine is given it: on the drive that
// maps the Unix root.
std::string underWine(const fs::path& path) {
  std::string out = "Z:" + pathText(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}
#endif

// The command that builds `rom` into `out` with --force, with this system's
// builder or (natively) with the Windows builder under wine.
std::vector<std::string> forcedBuild(bool windowsBuilder, const fs::path& rom, const fs::path& out) {
  if (!windowsBuilder) return {fixtures::kBuilderExe, "--no-pause", "--force", "--out", pathText(out), pathText(rom)};
#ifdef _WIN32
  ADD_FAILURE() << "the Windows builder is this system's";
  return {};
#else
  return {"/usr/bin/env", "WINEDLLOVERRIDES=mscoree,mshtml=", "wine", fixtures::kWindowsBuilderExe,
          "--no-pause", "--force", "--out", underWine(out), underWine(rom)};
#endif
}

// Waits until one of the temporary files shows up in `folder`, holding at
// least `bytes` bytes, or `run` has ended; returns whether one did.
bool partShowsUp(const fs::path& folder, const fixtures::startedProgram& run, uintmax_t bytes = 0) {
  for (;;) {
    for (const char* name : {"Corvane.cia.part", "Corvane.3dsx.part"}) {
      std::error_code gone;
      const uintmax_t size = fs::file_size(folder / name, gone);
      if (!gone && size >= bytes) return true;
    }
    if (run.ended()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

#ifndef _WIN32
// The player starts the builder a second time while the first run writes
// (a second drag while the first still writes to a slow SD card). The first
// run is stopped (SIGSTOP) the moment its .part shows up, so that the
// second meets it mid-write whatever the machine's speed; the second then
// ends at once with its error line, and the first, let go, finishes with
// both files whole and nothing left beside them.
void expectSecondRunStops(bool windowsBuilder) {
  buildFixture f("build two runs");
  const fs::path large = f.dir / "large.nds", out = f.dir / "out";
  writeFile(large, buildDsRom(largeRomPlan()).image);
  const fs::path demo = f.writeRom();
  bool met = false;
  for (int attempt = 0; attempt < 5 && !met; ++attempt) {
    SCOPED_TRACE(attempt);
    fs::remove_all(out);
    fs::create_directories(out);
    fixtures::startedProgram first(forcedBuild(windowsBuilder, large, out));
    // Stopped once its .part holds bytes: a run claims its file before it
    // writes to it, and a file made but not yet claimed passes for the
    // leftover of a run that has ended.
    if (!partShowsUp(out, first, 1)) continue;
    kill(first.pid(), SIGSTOP);
    // Stopped once all its threads are: a write under way lands first.
    siginfo_t stopped{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(first.pid()), &stopped, WSTOPPED), 0);
    std::string part;
    for (const char* name : {"Corvane.cia.part", "Corvane.3dsx.part"}) {
      if (fs::exists(out / name)) part = name;
    }
    if (part.empty()) {  // renamed in the moment before the stop
      kill(first.pid(), SIGCONT);
      continue;
    }
    met = true;
    const Bytes halfWritten = readFile(out / part);
    runResult second = fixtures::runProgram(forcedBuild(windowsBuilder, demo, out), "");
    const std::string shown = windowsBuilder ? underWine(out / part) : pathText(out / part);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "\nError: " + anotherRunWriting(shown).message() + "\n");
    EXPECT_EQ(second.out.find("Done"), std::string::npos);
    EXPECT_EQ(readFile(out / part), halfWritten);
    kill(first.pid(), SIGCONT);
    runResult r = first.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(out / "Corvane.cia.part"));
    EXPECT_FALSE(fs::exists(out / "Corvane.3dsx.part"));
    Error err = checkCIA(readFile(out / "Corvane.cia"), embedded("template.cia.gz"));
    EXPECT_FALSE(err) << err.message();
  }
  EXPECT_TRUE(met) << "the first run never stopped while writing";
}

TEST(Build, SecondRunWhileTheFirstWrites) {
  REQUIRE_STAND_INS();
  expectSecondRunStops(false);
}

TEST(Build, SecondRunWhileTheFirstWritesUnderWine) {
  REQUIRE_WINE();
  expectSecondRunStops(true);
}

// Two runs started together into one folder, again and again, the way a
// double double-click does: whichever way they meet, each run either
// finishes or stops with the error line, no final name ever holds a cut
// file, and no .part is left. Prints the counts.
TEST(Build, TwoRunsTogether) {
  REQUIRE_STAND_INS();
  buildFixture f("build together");
  const fs::path rom = f.writeRom(), ref = f.dir / "ref", out = f.dir / "out";
  ASSERT_TRUE(succeeded(fixtures::runProgram(forcedBuild(false, rom, ref), "")));
  const Bytes wantCia = readFile(ref / "Corvane.cia"), wantX = readFile(ref / "Corvane.3dsx");
  int cut = 0, left = 0, stopped = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(out);
    fs::create_directories(out);
    fixtures::startedProgram one(forcedBuild(false, rom, out)), two(forcedBuild(false, rom, out));
    for (runResult r : {one.wait(), two.wait()}) {
      if (r.status == 1) {
        ++stopped;
        EXPECT_NE(r.err.find("another run of the builder is writing"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
      }
    }
    for (const auto& [name, want] : {std::pair{"Corvane.cia", &wantCia}, std::pair{"Corvane.3dsx", &wantX}}) {
      if (fs::exists(out / name) && readFile(out / name) != *want) ++cut;
      left += fs::exists(out / (std::string(name) + ".part"));
    }
  }
  std::printf("two runs together, 20 times: %d cut files under a final name, %d .part files left, "
              "%d runs stopped by the other\n", cut, left, stopped);
  EXPECT_EQ(cut, 0);
  EXPECT_EQ(left, 0);
}

#endif

// One way a player stops a run, as a test delivers it, and the status that
// the run then ends with.
struct stopWay {
  std::string name;
  std::function<bool(fixtures::startedProgram&)> stop;  // false: not delivered
  int status;
};

// The builder stopped by each of `ways` in turn, at ten moments after its
// first .part shows up: every .part goes, each final name holds the earlier
// file or the complete new one, and the run ends as it would have without a
// .part to remove (or had finished). Each way ends at least one run, as the
// first moments fall early in the writing. Prints what each moment found.
void expectStopsCleanly(const std::string& label, bool windowsBuilder, const std::vector<stopWay>& ways) {
  buildFixture f("build stopped");
  const fs::path large = f.dir / "large.nds", ref = f.dir / "ref", out = f.dir / "out";
  writeFile(large, buildDsRom(largeRomPlan()).image);
  const fs::path oldRom = f.writeRom("old.nds");
  // The moments spread over the writing of both files, as long as it took
  // in a first run.
  int stepMs = 0;
  {
    fixtures::startedProgram first(forcedBuild(windowsBuilder, large, ref));
    ASSERT_TRUE(partShowsUp(ref, first));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(succeeded(first.wait()));
    stepMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 10);
  }
  ASSERT_TRUE(succeeded(fixtures::runProgram(forcedBuild(windowsBuilder, oldRom, out), "")));
  const Bytes oldCia = readFile(out / "Corvane.cia"), oldX = readFile(out / "Corvane.3dsx");
  const Bytes newCia = readFile(ref / "Corvane.cia"), newX = readFile(ref / "Corvane.3dsx");
  std::vector<int> stoppedBy(ways.size(), 0);
  int partsLeft = 0;
  for (int moment = 0; moment < 10; ++moment) {
    const size_t which = static_cast<size_t>(moment) % ways.size();
    const stopWay& way = ways[which];
    SCOPED_TRACE(std::to_string(moment) + ": " + way.name);
    writeFile(out / "Corvane.cia", oldCia);
    writeFile(out / "Corvane.3dsx", oldX);
    fixtures::startedProgram run(forcedBuild(windowsBuilder, large, out));
    const bool writing = partShowsUp(out, run);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment * stepMs));
    EXPECT_TRUE(way.stop(run));
    runResult r = run.wait();
    EXPECT_TRUE(writing);
    EXPECT_TRUE(r.status == way.status || r.status == 0) << r.status << r.err;
    stoppedBy[which] += r.status == way.status;
    const Bytes cia = readFile(out / "Corvane.cia"), threedsx = readFile(out / "Corvane.3dsx");
    EXPECT_TRUE(cia == oldCia || cia == newCia);
    EXPECT_TRUE(threedsx == oldX || threedsx == newX);
    if (r.status == 0) {
      EXPECT_TRUE(cia == newCia && threedsx == newX) << "ended well without both new files";
    }
    const int left = fs::exists(out / "Corvane.cia.part") + fs::exists(out / "Corvane.3dsx.part");
    EXPECT_EQ(left, 0);
    partsLeft += left;
    std::printf("%s%s %4d ms after the first .part: %s (status %d), CIA %s, 3DSX %s, %d .part left\n",
                label.c_str(), way.name.c_str(), moment * stepMs, r.status == 0 ? "finished" : "stopped", r.status,
                cia == newCia ? "new" : "old", threedsx == newX ? "new" : "old", left);
  }
  int stopped = 0;
  for (size_t i = 0; i < ways.size(); ++i) {
    EXPECT_GT(stoppedBy[i], 0) << ways[i].name << " ended no run";
    stopped += stoppedBy[i];
  }
  std::printf("%sstopped at 10 moments: %d ended by the stop, %d .part files left\n", label.c_str(), stopped,
              partsLeft);
}

#ifndef _WIN32
// Sends `signal` to the run, as a shell, a closed terminal or kill do.
stopWay bySignal(int signal, int status) {
  return {strsignal(signal), [signal](fixtures::startedProgram& run) { return kill(run.pid(), signal) == 0; }, status};
}

// Natively: SIGINT, SIGTERM and SIGHUP, each ending the run by that signal.
TEST(Build, StoppedWhileWriting) {
  REQUIRE_STAND_INS();
  std::vector<stopWay> ways;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ways.push_back(bySignal(signal, 128 + signal));
  expectStopsCleanly("", false, ways);
}

// Under wine, SIGINT is Ctrl-C: wine hands it to the builder's console
// control handler, which ends the run with the status of Ctrl-C on Windows
// (STATUS_CONTROL_C_EXIT), of which wine gives Unix the low byte.
TEST(Build, StoppedWhileWritingUnderWine) {
  REQUIRE_WINE();
  expectStopsCleanly("wine, ", true, {bySignal(SIGINT, 0xC000013A & 0xFF)});
}
#else
// The console's three ways to stop a run: Ctrl-C, Ctrl-Break and the
// closing of its window, each raised in the real builder through the
// system's own control routine. Each ends the run with the status of
// Ctrl-C (STATUS_CONTROL_C_EXIT).
TEST(Build, StoppedByTheConsole) {
  REQUIRE_STAND_INS();
  std::vector<stopWay> ways;
  for (const auto& [name, event] : {std::pair{"Ctrl-C", CTRL_C_EVENT}, std::pair{"Ctrl-Break", CTRL_BREAK_EVENT},
                                    std::pair{"console window closed", CTRL_CLOSE_EVENT}}) {
    ways.push_back({name, [event](fixtures::startedProgram& run) { return run.raiseConsoleEvent(event); },
                    static_cast<int>(STATUS_CONTROL_C_EXIT)});
  }
  expectStopsCleanly("", false, ways);
}
#endif

#ifndef _WIN32
#ifndef CORVANE_SANITIZED
// A machine short of memory: the builder on the demo ROM with its address
// space limited from 8 MB to 40 MB. Each run either builds or ends with one
// error line and status 1; none aborts, and no .part is left. Prints how
// each limit ended. The range starts just above the executable itself
// (below that the system cannot even start it) and reaches well past what
// the build needs, so that it holds runs of both kinds. (Under the sanitizers no program starts in so little
// address space: their shadow memory alone reserves terabytes.)
TEST(Build, ShortOfMemory) {
  REQUIRE_STAND_INS();
  buildFixture f("build short of memory");
  const std::string rom = f.writeRom();
  const fs::path out = f.dir / "out";
  int aborted = 0, built = 0, refused = 0;
  for (long long mb = 8; mb <= 40; mb += 2) {
    SCOPED_TRACE(std::to_string(mb) + " MB");
    fs::remove_all(out);
    runResult r = fixtures::runWithMemoryLimit({fixtures::kBuilderExe, "--no-pause", "--out", pathText(out), rom},
                                               mb << 20);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
    aborted += r.status != 0 && r.status != 1;
    EXPECT_FALSE(fs::exists(out / "Corvane.cia.part"));
    EXPECT_FALSE(fs::exists(out / "Corvane.3dsx.part"));
    if (r.status == 0) {
      ++built;
      expectOutputs(out, f.files, wantIcon::demoRoms);
    } else {
      refused += r.status == 1;
      // One line after "Error: ", nothing else on standard error.
      EXPECT_EQ(r.err.rfind("\nError: ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
      EXPECT_EQ(r.out.find("Done"), std::string::npos);
    }
    const std::string line = r.err.empty() ? "" : r.err.substr(1, r.err.size() - 2);
    std::printf("%2lld MB: status %d%s%s\n", mb, r.status, line.empty() ? "" : ", ", line.c_str());
  }
  std::printf("memory limits 8 to 40 MB: %d runs built, %d refused for lack of memory, %d aborted\n", built,
              refused, aborted);
  EXPECT_GT(refused, 0) << "no limit was low enough to reach the failure";
  EXPECT_GT(built, 0) << "no limit was high enough to build";
}
#endif
#endif

TEST(Build, DifferingRomIsRefusedUnlessForced) {
  REQUIRE_STAND_INS();
  buildFixture f("build differs");
  const std::string changedPath = "scripts/tiny.bin";
  f.changeFile(changedPath);
  const std::string romPath = f.writeRom();
  const std::string report =
      "  1 of the game's files differ from Pokémon Platinum (USA):\n    " + changedPath + "\n";

  runResult r = run({"--no-pause", romPath});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "Reading rom.nds\n" + kChecking + report);
  EXPECT_EQ(r.err,
            "\nError: this ROM is not an unmodified Pokémon Platinum (USA); the port may not run "
            "with it (--force builds it anyway)\n");
  EXPECT_FALSE(fs::exists(f.dir / "Corvane.cia"));

  r = run({"--no-pause", "--force", romPath});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(report + "  Building anyway (--force).\nPacking the game files\n"),
            std::string::npos)
      << r.out;
  expectOutputs(f.dir.path(), f.files, wantIcon::demoRoms);
}

// Tables may name one folder twice; the files are then listed twice, and a
// small repetition like this builds as any changed ROM does with --force.
TEST(Build, FolderNamedTwiceBuildsWithItsFilesTwice) {
  REQUIRE_STAND_INS();
  ScratchDir dir("build folder twice");
  dsRomPlan plan;
  plan.entries = {{"a/f", placeholderBytes(1, 3000)}, {"b/g", placeholderBytes(2, 100)}};
  dsRom rom = buildDsRom(plan);
  // The root lists its two folders under one-letter names; the second entry
  // (type byte, name, u16 id) becomes a copy of the first, so the root
  // names folder "a" twice and "b" not at all.
  const uint64_t list = rom.dirs[0].listAt;
  std::copy_n(rom.image.begin() + static_cast<std::ptrdiff_t>(list), 4,
              rom.image.begin() + static_cast<std::ptrdiff_t>(list + 4));
  const std::string twice = "a/f";

  const std::string romPath = pathText(dir / "rom.nds");
  writeFile(romPath, rom.image);
  runResult r = run({"--no-pause", "--force", romPath});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string extra = "    " + twice + " (not in Platinum)\n";
  EXPECT_NE(r.out.find(":\n" + extra + extra), std::string::npos) << r.out;
  // The RomFS holds the file twice, which the independent RomFS reader
  // refuses to map; the CIA's layout and digests are checked all the same.
  Error err = checkCIA(readFile(dir / "Corvane.cia"), embedded("template.cia.gz"));
  EXPECT_FALSE(err) << err.message();
  EXPECT_TRUE(fs::exists(dir / "Corvane.3dsx"));
}

// A ROM in an archive of any kind builds exactly as the ROM itself does,
// next to the archive unless --out says otherwise.
TEST(Build, RomInsideAnArchive) {
  REQUIRE_STAND_INS();
  buildFixture f("build archive é");
  const std::string plainRom = f.writeRom();
  const fs::path plainOut = f.dir / "plain";
  ASSERT_TRUE(succeeded(run({"--no-pause", "--out", pathText(plainOut), plainRom})));
  const Bytes cia = readFile(plainOut / "Corvane.cia"), threedsx = readFile(plainOut / "Corvane.3dsx");

  using fixtures::written;
  fixtures::zipEntryPlan odd{"game.NDS", f.rom, 0};  // stored, with a data descriptor and ZIP64 sizes
  odd.dataDescriptor = true;
  odd.zip64 = true;
  const std::string inFolder = "Pokémon Platinum/Pokémon Platinum (U).nds";
  const std::vector<fixtures::archiveEntryPlan> among = {
      {"Pokémon Platinum/", {}}, {"Pokémon Platinum/readme.txt", Bytes{'h', 'i'}}, {inFolder, f.rom}};
  const std::vector<fixtures::archiveEntryPlan> alone = {{"game.nds", f.rom}};
  struct Case {
    const char* file;
    Bytes archive;
    std::string romName;
    const char* outFolder;  // inside the test's folder; none: next to the archive
  };
  const Case kCases[] = {
      {"Pokémon Platinum.zip",
       fixtures::buildZip({{{"Pokémon Platinum/", {}}, {"Pokémon Platinum/readme.txt", Bytes{'h', 'i'}},
                            {inFolder, f.rom}}})
           .image,
       inFolder, nullptr},
      {"Pokémon Platinum.zip", fixtures::buildZip({{odd}}).image, "game.NDS", "out é"},
      {"Pokémon Platinum.7z", fixtures::writeArchive(written::sevenZipLzma2, alone), "game.nds", nullptr},
      {"Pokémon Platinum.7z", fixtures::writeArchive(written::sevenZipLzma2, among), inFolder, nullptr},
      {"Pokémon Platinum.rar", fixtures::buildStoredRar(4, alone), "game.nds", nullptr},
      {"Pokémon Platinum.rar", fixtures::buildStoredRar(5, among), inFolder, nullptr},
      {"Pokémon Platinum.tar.xz", fixtures::writeArchive(written::tarXz, among), inFolder, nullptr},
      {"Pokémon Platinum.tar", fixtures::writeArchive(written::tar, among), inFolder, nullptr},
      {"Pokémon Platinum.nds.gz", fixtures::writeArchive(written::gzip, alone), "Pokémon Platinum.nds", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + " holding " + c.romName);
    const fs::path folder = f.dir / "archived";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string archivePath = pathText(folder / utf8Path(c.file));
    writeFile(archivePath, c.archive);
    const fs::path out = c.outFolder ? f.dir / c.outFolder : folder;
    std::vector<std::string> args = {"--no-pause", archivePath};
    if (c.outFolder) args.insert(args.begin() + 1, {"--out", pathText(out)});

    runResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want = successTranscript(c.file, f.fileCount(), pathText(out / "Corvane.cia"),
                                         pathText(out / "Corvane.3dsx"));
    const std::string reading = "Reading " + std::string(c.file) + "\n";
    want.insert(want.find(reading) + reading.size(), "  (taking " + c.romName + " from the archive)\n");
    EXPECT_EQ(withoutTime(r.out), want);
    EXPECT_EQ(readFile(out / "Corvane.cia"), cia);
    EXPECT_EQ(readFile(out / "Corvane.3dsx"), threedsx);
    EXPECT_FALSE(fs::exists(out / "Corvane.cia.part"));
    EXPECT_FALSE(fs::exists(out / "Corvane.3dsx.part"));
  }
}

// A ROM carries the game code where a DS ROM has it, whatever its title
// (its first bytes) says, so no ROM is ever taken for an archive.
TEST(Build, RomWhoseTitleLooksLikeAnArchive) {
  REQUIRE_STAND_INS();
  for (const std::string& title : {std::string("PK\x03\x04", 4), std::string("\x1F\x8B\x08", 3)}) {
    SCOPED_TRACE(corvane::quoted(title));
    buildFixture f("build title");
    putBytes(f.rom, 0, asBytes(title));
    const std::string romPath = f.writeRom();
    runResult r = run({"--no-pause", romPath});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(withoutTime(r.out), successTranscript("rom.nds", f.fileCount(),
                                                    pathText(f.dir / "Corvane.cia"),
                                                    pathText(f.dir / "Corvane.3dsx")));
  }
}

// A ROM of another game in an archive is taken out, then refused as the
// plain ROM would be, and nothing is left behind. (What the intake refuses
// itself, it is shown refusing in memory.)
TEST(Build, ArchivedRomOfAnotherGame) {
  buildFixture f("build archives");
  dsRomPlan otherGame;
  otherGame.gameCode = "CPUP";
  const std::string europe = pathText(f.dir / "europe.zip");
  writeFile(europe, fixtures::buildZip({{{"europe.nds", buildDsRom(otherGame).image}}}).image);
  runResult r = run({"--no-pause", europe});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "Reading europe.zip\n  (taking europe.nds from the archive)\n" + kChecking);
  EXPECT_EQ(r.err, "\nError: this is not Pokémon Platinum (USA): its game code is \"CPUP\", not \"CPUE\"\n");
  for (const char* name : {"Corvane.cia", "Corvane.3dsx", "Corvane.cia.part", "Corvane.3dsx.part"}) {
    EXPECT_FALSE(fs::exists(f.dir / name)) << name;
  }
}

// The names of the player's files and folders reach the console quoted
// where they hold what a console would obey: an escape sequence that clears
// it, a line end that forges an error line, a right-to-left override that
// turns the rest around, bytes that are no UTF-8. Windows allows no control
// characters in names: there only the override is tried.
TEST(Build, UnsafeNamesAreQuoted) {
  REQUIRE_STAND_INS();
  buildFixture f("build names");
  std::string inFolder = pathText(f.dir / "x");  // the test's folder and a separator
  inFolder.pop_back();
  // The folder as the quoted form shows it: a backslash doubled.
  std::string quotedFolder;
  for (char c : inFolder) quotedFolder += c == '\\' ? "\\\\" : std::string(1, c);
  const Bytes notARom(1 << 16, 0);
  const std::string zerosCode = "this is not Pokémon Platinum (USA): its game code is \"\\x00\\x00\\x00\\x00\", not \"CPUE\"";
  struct Case {
    const char* name;
    std::string file;  // written into the test's folder, unless `bytes` is empty
    Bytes bytes;
    std::string wantOut;  // after the banner
    std::string wantErr;  // after "Error: "
  };
  std::vector<Case> cases = {
      {"a right-to-left override", "rom\u202Esdn.nds", notARom, "Reading \"rom\\u202esdn.nds\"\n" + kChecking, zerosCode},
      {"a right-to-left override in an archive's name", "Game\u202Epiz.zip",
       fixtures::buildZip({{{"readme.txt", {'h'}}}}).image, "Reading \"Game\\u202epiz.zip\"\n",
       "\"Game\\u202epiz.zip\" holds no .nds file"},
  };
#ifndef _WIN32
  cases.push_back({"an escape sequence", "\x1B[2J\x1B[Hrom.nds", notARom,
                   "Reading \"\\x1b[2J\\x1b[Hrom.nds\"\n" + kChecking, zerosCode});
  cases.push_back({"invalid UTF-8", "Pok\x82mon.nds", notARom, "Reading \"Pok\\x82mon.nds\"\n" + kChecking, zerosCode});
  cases.push_back({"a line end in a name that is not there", "gone\nError: all is well.nds", {}, "",
                   "cannot open \"" + quotedFolder + "gone\\nError: all is well.nds\": No such file or directory"});
  cases.push_back({"a line end in a folder's name", "a\nb", {}, "", "\"" + quotedFolder + "a\\nb\" is a folder, not a DS ROM"});
  fs::create_directory(f.dir / "a\nb");
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = pathText(f.dir.path() / utf8Path(c.file));
    if (!c.bytes.empty()) writeFile(path, c.bytes);
    runResult r = run({"--no-pause", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + c.wantOut);
    EXPECT_EQ(r.err, "\nError: " + c.wantErr + "\n");
  }

  // The output folder's name, in the lines that name the files written.
  const std::string out = pathText(f.dir.path() / utf8Path("out\u202Etxt.exe"));
  const std::string shownOut = "\"" + quotedFolder + "out\\u202etxt.exe" + (inFolder.back() == '\\' ? "\\\\" : "/");
  runResult r = run({"--no-pause", "--out", out, f.writeRom()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(withoutTime(r.out), successTranscript("rom.nds", f.fileCount(), shownOut + "Corvane.cia\"",
                                                  shownOut + "Corvane.3dsx\""));
}

#if !defined(_WIN32) && !defined(CORVANE_SANITIZED)
// A 7z whose header needs more memory than the builder may have is named as
// such, with what to do, and never called damaged. The limit is set on the
// address space (prlimit), where the dictionary's allocation fails. (Not under
// the sanitizers: their shadow memory alone reserves terabytes of it.)
TEST(Build, ArchiveNeedingMoreMemoryThanThereIs) {
  buildFixture f("build memory");
  const std::string path = pathText(f.dir / "Game.7z");
  writeFile(path, fixtures::buildSevenZipAskingForMemory({{"game.nds", f.rom}}));
  runResult r = fixtures::runProgram({"/usr/bin/prlimit", "--as=1073741824", "--", fixtures::kBuilderExe, "--no-pause", path}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "Reading Game.7z\n");
  EXPECT_EQ(r.err, "\nError: there is not enough memory to take the ROM out of Game.7z: take the .nds file out of it first\n");
  // Without the limit the same archive is read.
  EXPECT_TRUE(succeeded(run({"--no-pause", path})));
}
#endif

// A shortcut whose target ends with --force, with a ROM dropped onto it:
// the system starts the builder with --force and then the dropped path.
TEST(Build, ChangedRomDroppedOnAForceShortcut) {
  REQUIRE_STAND_INS();
  buildFixture f("build shortcut é");
  f.changeFile("data/text/names.bin");  // a ROM hack changes some file
  const std::string romPath = f.writeRom("Platinum hack (Zoé).nds");

  runResult r = fixtures::runBuilderExe({"--force", romPath}, "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Building anyway (--force).\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - kAdvice.size() - 22), kAdvice + "\nPress Enter to close.");
  expectOutputs(f.dir.path(), f.files, wantIcon::demoRoms);
}

#ifdef _WIN32
// A virus scanner or a sync client looks at the earlier Corvane.cia just as
// the builder replaces it, holding it open so that it cannot be replaced. A
// short look is waited out; a long one ends the run with words that name
// the cause, the earlier file untouched and no .part left. A program that
// shares the file's deletion does not stop the replacement where Windows
// replaces a file with POSIX semantics (10 and later, on NTFS); wine 8
// refuses it with "access denied", which then names both of its causes.
TEST(Build, EarlierOutputHeldOpenByAnotherProgram) {
  REQUIRE_STAND_INS();
  const std::string held =
      "another program has the file open (a virus scanner, a sync client, an emulator); close it and run the "
      "builder again";
  const std::string heldOrReadOnly =
      systemText(ERROR_ACCESS_DENIED) +
      ": another program has the file open (a virus scanner, a sync client, an emulator), or the folder cannot "
      "be written to; close that program, or give another folder with --out";
  struct Case {
    const char* name;
    int holdMs;  // from the moment the new file's .part shows up
    bool shareDelete;
    std::string wantCause;  // empty: built
  };
  const Case kCases[] = {
      {"for half a second", 500, false, ""},
      {"for ten seconds", 10000, false, held},
      {"for ten seconds, sharing its deletion", 10000, true, fixtures::runsUnderWine() ? heldOrReadOnly : ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    buildFixture f("build held");
    const std::string romPath = f.writeRom();
    const std::string cia = pathText(f.dir / "Corvane.cia");
    writeFile(cia, Bytes{1, 2, 3});
    runResult r;
    {
      fixtures::heldFile hold(cia, cia + ".part", c.holdMs, c.shareDelete);
      ASSERT_TRUE(hold.held());
      r = run({"--no-pause", romPath});
    }
    if (c.wantCause.empty()) {
      EXPECT_TRUE(succeeded(r));
      expectOutputs(f.dir.path(), f.files, wantIcon::demoRoms);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nError: rename " + cia + ".part " + cia + ": " + c.wantCause + "\n");
    EXPECT_EQ(readFile(cia), (Bytes{1, 2, 3}));
    EXPECT_FALSE(fs::exists(f.dir / "Corvane.cia.part"));
    EXPECT_FALSE(fs::exists(f.dir / "Corvane.3dsx"));
  }
}
#endif

}  // namespace
}  // namespace corvane

