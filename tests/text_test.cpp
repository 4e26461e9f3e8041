#include "base/text.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Quoted, Escapes) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case kCases[] = {
      {"plain", "CPUE", "\"CPUE\""},
      {"zero bytes", std::string(4, '\0'), "\"\\x00\\x00\\x00\\x00\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"C escapes", "\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {"other control bytes and DEL", "\x01\x1f\x7f", "\"\\x01\\x1f\\x7f\""},
      {"printable UTF-8 stays", "Pok\xc3\xa9mon", "\"Pok\xc3\xa9mon\""},
      {"invalid UTF-8 byte by byte", "\xe2\x82" "A", "\"\\xe2\\x82A\""},
      {"lone continuation byte", "\x80", "\"\\x80\""},
      {"C1 control", "\xc2\x85", "\"\\u0085\""},
      {"no-break space", "\xc2\xa0", "\"\\u00a0\""},
      {"byte order mark", "\xef\xbb\xbf", "\"\\ufeff\""},
      {"above U+FFFF printable", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"above U+FFFF private use", "\xf3\xb0\x80\x80", "\"\\U000f0000\""},
      {"empty", "", "\"\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(corvane::quoted(c.in), c.want);
  }
}

TEST(HexNumber, LowerCaseWithPrefix) {
  EXPECT_EQ(hexNumber(0xF000), "0xf000");
  EXPECT_EQ(hexNumber(0), "0x0");
  EXPECT_EQ(hexNumber(0xFFFFFFFFFFFFFFFFull), "0xffffffffffffffff");
}

TEST(DecodeUtf8, RejectsWhatIsNotShortestForm) {
  struct Case {
    const char* name;
    std::string in;
    int32_t want;
    size_t wantLen;
  };
  const Case kCases[] = {
      {"ASCII", "A", 'A', 1},
      {"two bytes", "\xc3\xa9", 0xE9, 2},
      {"overlong two bytes", "\xc0\xaf", -1, 1},
      {"overlong three bytes", "\xe0\x80\xaf", -1, 1},
      {"surrogate", "\xed\xa0\x80", -1, 1},
      {"above U+10FFFF", "\xf4\x90\x80\x80", -1, 1},
      {"four bytes", "\xf0\x90\x80\x80", 0x10000, 4},
      {"cut short", "\xe2\x82", -1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    size_t len = 0;
    EXPECT_EQ(decodeUtf8(c.in, 0, len), c.want);
    EXPECT_EQ(len, c.wantLen);
  }
}

}  // namespace
}  // namespace corvane
