#include "rom/manifest.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "base/digest.h"
#include "base/game.h"
#include "base/text.h"

namespace corvane {
namespace {

std::string lineError(uint64_t line, const std::string& what) {
  return "manifest line " + std::to_string(line) + what;
}

// A signed decimal number with an optional "+" or "-" that fits in 64 bits.
bool parseSize(std::string_view s, int64_t& out) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  // The magnitude of INT64_MIN is one more than INT64_MAX.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
  }
  out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace

Result<manifest> parseManifest(ByteView bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  manifest m;
  uint64_t number = 0;
  while (!text.empty()) {
    ++number;
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == text.npos ? text.size() : lf + 1);
    if (lf != text.npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxManifestLine)
      return Error(
          lineError(number, " is longer than " + std::to_string(kMaxManifestLine) + " bytes"));

    size_t first = line.find(' ');
    if (first == line.npos) continue;
    size_t second = line.find(' ', first + 1);
    if (second == line.npos) continue;
    std::string_view sizeField = line.substr(first + 1, second - first - 1);
    manifestEntry e;
    e.sha1 = std::string(line.substr(0, first));
    if (!parseSize(sizeField, e.size))
      return Error(lineError(number, ": bad size " + quoted(sizeField)));
    m.insert_or_assign(std::string(line.substr(second + 1)), std::move(e));
  }
  return m;
}

Result<std::vector<std::string>> verifyFiles(const std::vector<romFile>& files, const manifest& m) {
  std::vector<std::string> lines;
  std::set<std::string_view> seen;
  for (const romFile& f : files) {
    seen.insert(f.path);
    auto it = m.find(f.path);
    if (it == m.end()) {
      lines.push_back(shownName(f.path) + " (not in " + kGameShortName + ")");
      continue;
    }
    const manifestEntry& want = it->second;
    // Sizes first: a file of the wrong size is never hashed.
    bool same = static_cast<int64_t>(f.data.size()) == want.size;
    if (same) {
      Result<Sha1Digest> d = sha1(f.data);
      if (!d) return d.error();
      same = hexDigits(*d) == want.sha1;
    }
    if (!same) lines.push_back(shownName(f.path));
  }
  for (const auto& [path, entry] : m)
    if (!seen.contains(path)) lines.push_back(shownName(path) + " (missing)");
  std::sort(lines.begin(), lines.end());
  return lines;
}

Error reportDifferences(const std::vector<romFile>& files, const manifest& m, bool force,
                        std::string& out) {
  constexpr size_t kListed = 5;
  Result<std::vector<std::string>> differ = verifyFiles(files, m);
  if (!differ) return differ.error();
  const std::vector<std::string>& lines = *differ;
  if (lines.empty()) {
    out += "  All " + std::to_string(files.size()) + " game files match.\n";
    return Error::success();
  }
  out += "  " + std::to_string(lines.size()) + " of the game's files differ from " + kGameName + ":\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == kListed) {
      out += "    and " + std::to_string(lines.size() - kListed) + " more\n";
      break;
    }
    out += "    " + lines[i] + "\n";
  }
  if (force) {
    out += "  Building anyway (--force).\n";
    return Error::success();
  }
  return Error(std::string("this ROM is not an unmodified ") + kGameName +
               "; the port may not run with it (--force builds it anyway)");
}

Result<std::string> formatManifest(const std::vector<romFile>& files) {
  std::vector<const romFile*> sorted;
  sorted.reserve(files.size());
  for (const romFile& f : files) sorted.push_back(&f);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const romFile* a, const romFile* b) { return a->path < b->path; });
  std::string out;
  for (const romFile* f : sorted) {
    Result<Sha1Digest> d = sha1(f->data);
    if (!d) return d.error();
    out += hexDigits(*d) + " " + std::to_string(f->data.size()) + " " + f->path + "\n";
  }
  return out;
}

}  // namespace corvane
