#include "rom/manifest.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "base/digest.h"
#include "base/game.h"
#include "base/parallel.h"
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

// The SHA-1 of each file that `wanted` picks, worked out on `parts` threads:
// each takes a run of files of about the same number of bytes. The others
// are left as they are.
std::vector<Result<Sha1Digest>> sha1Of(const std::vector<romFile>& files, const std::vector<bool>& wanted,
                                       size_t parts) {
  std::vector<Result<Sha1Digest>> out(files.size(), Sha1Digest{});
  // starts[i] is the number of wanted bytes in the files before file i.
  std::vector<int64_t> starts(files.size() + 1, 0);
  for (size_t i = 0; i < files.size(); ++i)
    starts[i + 1] = starts[i] + (wanted[i] ? static_cast<int64_t>(files[i].data.size()) : 0);
  const int64_t total = starts.back();
  // More parts than bytes would only start threads with nothing to do.
  parts = std::clamp<size_t>(parts, 1, static_cast<size_t>(std::max<int64_t>(total, 1)));
  runTogether(parts, [&](size_t part) {
    // A file belongs to the part in whose share of the bytes it starts; the
    // last part's share reaches past the end, to take the empty files there.
    const int64_t from = splitPoint(total, parts, part);
    const int64_t to = part + 1 == parts ? total + 1 : splitPoint(total, parts, part + 1);
    for (size_t i = 0; i < files.size(); ++i) {
      if (wanted[i] && starts[i] >= from && starts[i] < to) out[i] = sha1(files[i].data);
    }
  });
  return out;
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
  // Below a MiB of bytes a thread, starting one costs more than it saves.
  constexpr int64_t kBytesPerThread = int64_t{1} << 20;
  int64_t bytes = 0;
  for (const romFile& f : files) bytes += static_cast<int64_t>(f.data.size());
  return verifyFiles(files, m, threadsFor(bytes, kBytesPerThread));
}

Result<std::vector<std::string>> verifyFiles(const std::vector<romFile>& files, const manifest& m,
                                             size_t parts) {
  // Sizes first: a file of the wrong size is never hashed.
  std::vector<const manifestEntry*> wants(files.size(), nullptr);
  std::vector<bool> sameSize(files.size(), false);
  for (size_t i = 0; i < files.size(); ++i) {
    auto it = m.find(files[i].path);
    if (it == m.end()) continue;
    wants[i] = &it->second;
    sameSize[i] = static_cast<int64_t>(files[i].data.size()) == it->second.size;
  }
  const std::vector<Result<Sha1Digest>> digests = sha1Of(files, sameSize, parts);

  std::vector<std::string> lines;
  std::set<std::string_view> seen;
  for (size_t i = 0; i < files.size(); ++i) {
    const romFile& f = files[i];
    seen.insert(f.path);
    if (wants[i] == nullptr) {
      lines.push_back(shownName(f.path) + " (not in " + kGameShortName + ")");
      continue;
    }
    bool same = sameSize[i];
    if (same) {
      if (!digests[i]) return digests[i].error();
      same = hexDigits(*digests[i]) == wants[i]->sha1;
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
