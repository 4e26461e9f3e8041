// Path text handling, the same on every system so that both flavours can be
// tested anywhere; only nativePathRules() and makeFolder, which makeFolders
// calls for each step of its walk, depend on the build. The file errors
// that both systems word alike live here too.
#include <string>
#include <vector>

#include "base/text.h"
#include "main/platform.h"

namespace corvane {
namespace {

bool isSeparator(char c, PathRules rules) { return c == '/' || (rules.windows && c == '\\'); }

char separator(PathRules rules) { return rules.windows ? '\\' : '/'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the volume at the start of `path`: "C:" or a UNC share
// "\\server\share" on Windows, nothing elsewhere.
size_t volumeLength(std::string_view path, PathRules rules) {
  if (!rules.windows) return 0;
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
  if (path.size() >= 5 && isSeparator(path[0], rules) && isSeparator(path[1], rules) &&
      !isSeparator(path[2], rules) && path[2] != '.') {
    // \\server\share: the server name, one separator, the share name.
    size_t n = 3;
    while (n < path.size() && !isSeparator(path[n], rules)) ++n;
    if (n >= path.size()) return 0;
    ++n;
    if (n >= path.size() || isSeparator(path[n], rules)) return 0;
    while (n < path.size() && !isSeparator(path[n], rules)) ++n;
    return n;
  }
  return 0;
}

}  // namespace

std::string cleanPath(std::string_view path, PathRules rules) {
  const size_t volLen = volumeLength(path, rules);
  std::string volume(path.substr(0, volLen));
  if (rules.windows) {
    for (char& c : volume) {
      if (c == '/') c = '\\';
    }
  }
  std::string_view rest = path.substr(volLen);
  if (rest.empty()) {
    // A UNC share stands alone; a bare drive names its current folder.
    if (volLen > 2) return volume;
    return volume + ".";
  }
  const bool rooted = isSeparator(rest[0], rules);

  std::vector<std::string_view> elements;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSeparator(rest[i], rules)) ++i;
    size_t start = i;
    while (i < rest.size() && !isSeparator(rest[i], rules)) ++i;
    std::string_view e = rest.substr(start, i - start);
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(e);
      }
      // ".." at the root stays at the root.
      continue;
    }
    elements.push_back(e);
  }

  std::string out = volume;
  if (rooted) out += separator(rules);
  for (size_t k = 0; k < elements.size(); ++k) {
    if (k > 0) out += separator(rules);
    out += elements[k];
  }
  if (out == volume) out += ".";
  return out;
}

std::string baseName(std::string_view path, PathRules rules) {
  if (path.empty()) return ".";
  while (!path.empty() && isSeparator(path.back(), rules)) path.remove_suffix(1);
  path = path.substr(volumeLength(path, rules));
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1], rules)) --i;
  path = path.substr(i);
  if (path.empty()) return std::string(1, separator(rules));
  return std::string(path);
}

std::string folderOf(std::string_view path, PathRules rules) {
  const size_t volLen = volumeLength(path, rules);
  size_t i = path.size();
  while (i > volLen && !isSeparator(path[i - 1], rules)) --i;
  std::string dir = cleanPath(path.substr(volLen, i - volLen), rules);
  std::string volume(path.substr(0, volLen));
  if (dir == "." && volLen > 2) return volume;
  return volume + dir;
}

std::string joinPath(std::string_view folder, std::string_view name, PathRules rules) {
  if (folder.empty()) return cleanPath(name, rules);
  if (name.empty()) return cleanPath(folder, rules);
  // "C:" joined with a name stays relative to that drive's current folder.
  if (rules.windows && volumeLength(folder, rules) == 2 && folder.size() == 2) {
    return cleanPath(std::string(folder) + std::string(name), rules);
  }
  return cleanPath(std::string(folder) + separator(rules) + std::string(name), rules);
}

Error makeFolders(std::string_view path, PathRules rules,
                  const std::function<Error(const std::string&)>& makeOne) {
  // The volume is there or not, and no folder can make it: start below it.
  size_t i = volumeLength(path, rules);
  while (i < path.size()) {
    while (i < path.size() && isSeparator(path[i], rules)) ++i;
    if (i == path.size()) break;
    while (i < path.size() && !isSeparator(path[i], rules)) ++i;
    if (Error err = makeOne(std::string(path.substr(0, i)))) return err;
  }
  return Error();
}

Error notAFile(const std::string& path) { return Error(shownName(baseName(path), nameOrigin::disk) + " is not a file"); }

Error folderInTheWay(const std::string& path) {
  return Error(shownName(path, nameOrigin::disk) + " is a folder, not a file");
}

Error anotherRunWriting(const std::string& path) {
  return Error("another run of the builder is writing " + shownName(path, nameOrigin::disk) + "; wait for it to end and run the builder again");
}

Error makeFolders(const std::string& path) { return makeFolders(path, nativePathRules(), makeFolder); }

std::string baseName(std::string_view path) { return baseName(path, nativePathRules()); }
std::string folderOf(std::string_view path) { return folderOf(path, nativePathRules()); }
std::string joinPath(std::string_view folder, std::string_view name) {
  return joinPath(folder, name, nativePathRules());
}

}  // namespace corvane
