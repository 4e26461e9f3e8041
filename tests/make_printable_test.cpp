// The table that tools/make_printable generated into builder/base/printable.inc,
// held against the Unicode data it was made from: Debian's unicode-data,
// which tools/setup installs.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"

namespace corvane {
namespace {

#ifdef _WIN32
// Under wine the Unix root is the drive Z:.
const char* const kUnicodeData = "Z:/usr/share/unicode/UnicodeData.txt";
#else
const char* const kUnicodeData = "/usr/share/unicode/UnicodeData.txt";
#endif

constexpr int32_t kCodePoints = 0x110000;

// For each code point, whether its general category is L, M, N, P or S, read
// from UnicodeData.txt ("code;name;category;..."). A block of one category
// is given by two lines whose names end in ", First>" and ", Last>".
std::vector<bool> printableByCategory(std::istream& in) {
  std::vector<bool> printable(kCodePoints, false);
  int32_t blockFirst = -1;
  for (std::string line; std::getline(in, line);) {
    std::stringstream fields(line);
    std::string code, name, category;
    std::getline(fields, code, ';');
    std::getline(fields, name, ';');
    std::getline(fields, category, ';');
    const int32_t c = static_cast<int32_t>(std::stol(code, nullptr, 16));
    if (name.find(", First>") != std::string::npos) {
      blockFirst = c;
      continue;
    }
    const int32_t from = name.find(", Last>") != std::string::npos ? blockFirst : c;
    const bool lmnps = !category.empty() && std::string("LMNPS").find(category[0]) != std::string::npos;
    for (int32_t k = from; k <= c; ++k) printable[static_cast<size_t>(k)] = lmnps;
  }
  return printable;
}

TEST(PrintableTable, HoldsTheUnicodeCategoriesLMNPSAndTheSpace) {
  struct codeRange {
    int32_t first;
    int32_t last;
  };
  const codeRange kTable[] = {
#include "base/printable.inc"
  };
  std::ifstream in(kUnicodeData);
  ASSERT_TRUE(in) << "cannot read " << kUnicodeData << " (tools/setup installs unicode-data)";
  std::vector<bool> want = printableByCategory(in);
  want[0x20] = true;

  // The builder looks code points up by a binary search over the ranges.
  std::vector<bool> got(kCodePoints, false);
  int32_t end = -1;
  for (const codeRange& r : kTable) {
    SCOPED_TRACE(hexNumber(static_cast<uint64_t>(r.first)));
    ASSERT_GT(r.first, end + 1) << "ranges out of order, overlapping or touching";
    ASSERT_LE(r.first, r.last);
    ASSERT_LT(r.last, kCodePoints);
    for (int32_t c = r.first; c <= r.last; ++c) got[static_cast<size_t>(c)] = true;
    end = r.last;
  }
  int differ = 0;
  for (int32_t c = 0; c < kCodePoints && differ < 10; ++c) {
    if (got[static_cast<size_t>(c)] == want[static_cast<size_t>(c)]) continue;
    ++differ;
    ADD_FAILURE() << hexNumber(static_cast<uint64_t>(c)) << (want[static_cast<size_t>(c)] ? " is missing from" : " should not be in")
                  << " the table";
  }
}

}  // namespace
}  // namespace corvane
