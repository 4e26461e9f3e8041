// Writes the table of printable code points that quoted text shows as they
// are: the general categories L (letters), M (marks), N (numbers),
// P (punctuation) and S (symbols), and the plain space. Everything else
// (controls, format characters, separators, surrogates, private use and
// unassigned code points) is shown escaped.
//
//   make_printable UCD_DIR OUT.inc
//
// UCD_DIR is a Unicode Character Database, such as the one Debian's
// unicode-data package puts in /usr/share/unicode. The table names the
// Unicode version it was made from, read off DerivedAge.txt.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct range {
  long first;
  long last;
};

bool printableCategory(const std::string& category) {
  return !category.empty() && std::string("LMNPS").find(category[0]) != std::string::npos;
}

// The version named in the first line of DerivedAge.txt:
// "# DerivedAge-15.0.0.txt".
std::string unicodeVersion(const std::string& dir) {
  std::ifstream in(dir + "/DerivedAge.txt");
  std::string line;
  if (!std::getline(in, line)) return "";
  const std::string prefix = "# DerivedAge-";
  const size_t end = line.rfind(".txt");
  if (line.rfind(prefix, 0) != 0 || end == std::string::npos || end <= prefix.size()) return "";
  return line.substr(prefix.size(), end - prefix.size());
}

// Appends [first, last], joining it to the range before when they touch.
void add(std::vector<range>& ranges, long first, long last) {
  if (!ranges.empty() && ranges.back().last + 1 == first) {
    ranges.back().last = last;
  } else {
    ranges.push_back({first, last});
  }
}

int run(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_printable UCD_DIR OUT.inc\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string version = unicodeVersion(dir);
  if (version.empty()) {
    std::fprintf(stderr, "make_printable: no Unicode version in %s/DerivedAge.txt\n", dir.c_str());
    return 1;
  }
  std::ifstream in(dir + "/UnicodeData.txt");
  if (!in) {
    std::fprintf(stderr, "make_printable: cannot read %s/UnicodeData.txt\n", dir.c_str());
    return 1;
  }

  // Each line is "code;name;category;...". Large blocks of one category
  // (CJK ideographs, Hangul syllables, ...) are given as two lines whose
  // names end in ", First>" and ", Last>" instead of one line a code point.
  std::vector<range> ranges;
  long expected = 0;  // the lines come in order of code point
  long pendingFirst = -1;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ';');) fields.push_back(f);
    if (fields.size() < 3) {
      std::fprintf(stderr, "make_printable: UnicodeData.txt line %d has no category\n", number);
      return 1;
    }
    const long code = std::stol(fields[0], nullptr, 16);
    const std::string& name = fields[1];
    if (code < expected) {
      std::fprintf(stderr, "make_printable: UnicodeData.txt line %d is out of order\n", number);
      return 1;
    }
    expected = code + 1;
    const bool first = name.size() > 8 && name.compare(name.size() - 8, 8, ", First>") == 0;
    const bool last = name.size() > 7 && name.compare(name.size() - 7, 7, ", Last>") == 0;
    if (first) {
      pendingFirst = code;
      continue;
    }
    const long from = last ? pendingFirst : code;
    if (last && pendingFirst < 0) {
      std::fprintf(stderr, "make_printable: UnicodeData.txt line %d ends a block it did not begin\n",
                   number);
      return 1;
    }
    pendingFirst = -1;
    if (printableCategory(fields[2]) || code == 0x20) add(ranges, from, code);
  }

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << "// The code points that quoted text shows as they are, as {first, last}\n"
         "// ranges in order: the general categories L, M, N, P and S of Unicode "
      << version
      << ",\n"
         "// and U+0020. Made by tools/make_printable from Debian's unicode-data\n"
         "// (/usr/share/unicode); not to be edited by hand.\n";
  for (const range& r : ranges) {
    char row[40];
    std::snprintf(row, sizeof row, "{0x%04lX, 0x%04lX},\n", r.first, r.last);
    out << row;
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_printable: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%zu ranges of Unicode %s in %s\n", ranges.size(), version.c_str(), argv[2]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
