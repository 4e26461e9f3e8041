/*
 * Checks the functions that take paths apart, join them and walk down their folders. The rules are
 * passed as a value, so POSIX and Windows behaviour are both tested on whichever system runs the
 * tests. folderOf and joinPath return cleaned paths, with backslashes under Windows' rules, while
 * makeFolders hands on prefixes of the path as it was written. It makes folders through a
 * callback, which lets the tests record the requests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/platform.h"

namespace corvane {
namespace {

// The flag turns on Windows' rules. Without it a backslash is an ordinary character, so "a\b.nds"
// is a single name.
constexpr PathRules kPosix{false};
constexpr PathRules kWindows{true};

// Trailing separators are dropped before the last name is taken, so "a/b/" gives "b". The root
// gives itself and an empty path gives ".", so no row yields an empty name. A Windows drive is cut
// off even without a separator after it.
TEST(Paths, BaseName) {
  struct Case {
    const char* in;
    PathRules rules;
    const char* want;
  };
  const Case kCases[] = {
      {"/home/zoé/Pokémon Platinum.nds", kPosix, "Pokémon Platinum.nds"},
      {"rom.nds", kPosix, "rom.nds"},
      {"a/b/", kPosix, "b"},
      {"/", kPosix, "/"},
      {"", kPosix, "."},
      {"a\\b.nds", kPosix, "a\\b.nds"},
      {"C:\\Users\\Zoé\\rom.nds", kWindows, "rom.nds"},
      {"C:/Users/rom.nds", kWindows, "rom.nds"},
      {"C:rom.nds", kWindows, "rom.nds"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(baseName(c.in, c.rules), c.want);
  }
}

// A bare name lies in ".". The root and a share keep their final separator.
TEST(Paths, FolderOf) {
  struct Case {
    const char* in;
    PathRules rules;
    const char* want;
  };
  const Case kCases[] = {
      {"/home/zoé/rom.nds", kPosix, "/home/zoé"},
      {"rom.nds", kPosix, "."},
      {"/rom.nds", kPosix, "/"},
      {"a//b/./c/rom.nds", kPosix, "a/b/c"},
      {"C:\\Users\\rom.nds", kWindows, "C:\\Users"},
      {"C:/Users/rom.nds", kWindows, "C:\\Users"},
      {"rom.nds", kWindows, "."},
      {"\\\\server\\share\\rom.nds", kWindows, "\\\\server\\share\\"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(folderOf(c.in, c.rules), c.want);
  }
}

// In "a/../b/./c//" the ".." cancels "a", and the "." and the extra slashes vanish, leaving "b/c".
// A ".." at the root has nothing to cancel and is dropped, but a leading one in a relative path
// must stay. "C:" gets no backslash, since "C:\" would mean the drive's root instead of its
// current folder.
TEST(Paths, JoinCleans) {
  struct Case {
    const char* folder;
    const char* name;
    PathRules rules;
    const char* want;
  };
  const Case kCases[] = {
      {".", "Corvane.cia", kPosix, "Corvane.cia"},
      {"out/", "Corvane.cia", kPosix, "out/Corvane.cia"},
      {"a/../b/./c//", "Corvane.cia", kPosix, "b/c/Corvane.cia"},
      {"/..", "Corvane.cia", kPosix, "/Corvane.cia"},
      {"../x", "Corvane.cia", kPosix, "../x/Corvane.cia"},
      {"C:/Games/Corvane", "Corvane.cia", kWindows, "C:\\Games\\Corvane\\Corvane.cia"},
      {".", "Corvane.3dsx", kWindows, "Corvane.3dsx"},
      {"C:", "Corvane.cia", kWindows, "C:Corvane.cia"},
      {"\\\\server\\share", "Corvane.cia", kWindows, "\\\\server\\share\\Corvane.cia"},
  };
  for (const Case& c : kCases) {
    // Two rows share the folder ".", so the trace needs the name as well.
    SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
    EXPECT_EQ(joinPath(c.folder, c.name, c.rules), c.want);
  }
}

// The walk asks for each folder from the top down and never for the drive,
// the share or the root, which no folder can make.
TEST(Paths, MakeFoldersWalk) {
  struct Case {
    const char* path;
    PathRules rules;
    std::vector<std::string> want;
  };
  // Doubled slashes stay in the prefixes but add no step, and a trailing slash is dropped.
  // Existing folders such as "/home" and ".." are asked for too, so a callback has to count
  // "already there" as success or the walk would stop early.
  const Case kCases[] = {
      {"a/b/c", kPosix, {"a", "a/b", "a/b/c"}},
      {"/home//zoé/out/", kPosix, {"/home", "/home//zoé", "/home//zoé/out"}},
      {"/", kPosix, {}},
      {"../x", kPosix, {"..", "../x"}},
      {"a\\b", kPosix, {"a\\b"}},
      {"C:\\Games\\Corvane", kWindows, {"C:\\Games", "C:\\Games\\Corvane"}},
      {"C:/Games/", kWindows, {"C:/Games"}},
      {"C:out", kWindows, {"C:out"}},
      {"C:\\", kWindows, {}},
      {"\\\\server\\share", kWindows, {}},
      {"\\\\server\\share\\a\\b", kWindows, {"\\\\server\\share\\a", "\\\\server\\share\\a\\b"}},
      {"//server/share/a", kWindows, {"//server/share/a"}},
      {"\\\\?\\C:\\long", kWindows, {"\\\\?\\C:\\long"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> made;
    EXPECT_FALSE(makeFolders(c.path, c.rules, [&](const std::string& p) {
      made.push_back(p);
      return Error();
    }));
    EXPECT_EQ(made, c.want);
  }

  // The first failure ends the walk and comes back unchanged.
  std::vector<std::string> made;
  Error err = makeFolders("a/b/c", kPosix, [&](const std::string& p) {
    made.push_back(p);
    return p == "a/b" ? Error("mkdir a/b: Not a directory") : Error();
  });
  EXPECT_EQ(err.message(), "mkdir a/b: Not a directory");
  // The callback records a path before it fails, so "a/b" is listed; "a/b/c" was never asked for.
  EXPECT_EQ(made, (std::vector<std::string>{"a", "a/b"}));
}

}  // namespace
}  // namespace corvane
