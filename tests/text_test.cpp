#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
      // Format characters and unassigned code points are not printable.
      {"Arabic number signs", "\xd8\x80\xd8\x85\xd8\x86", "\"\\u0600\\u0605\xd8\x86\""},
      {"end of ayah", "\xdb\x9c\xdb\x9d", "\"\xdb\x9c\\u06dd\""},
      {"Syriac abbreviation mark", "\xdc\x8f", "\"\\u070f\""},
      {"unassigned U+0378", "\xcd\xb8", "\"\\u0378\""},
      {"Kaithi number sign", "\xf0\x91\x82\xbd", "\"\\U000110bd\""},
      {"musical symbol format controls", "\xf0\x9d\x85\xb2\xf0\x9d\x85\xb3\xf0\x9d\x85\xba\xf0\x9d\x85\xbb",
       "\"\xf0\x9d\x85\xb2\\U0001d173\\U0001d17a\xf0\x9d\x85\xbb\""},
      {"unassigned above U+FFFF", "\xf0\x9f\xaf\xbf", "\"\\U0001fbff\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(corvane::quoted(c.in), c.want);
  }
}

// The UTF-8 of code point c.
std::string utf8(int32_t c) {
  auto b = [](int32_t v) { return static_cast<char>(v); };
  if (c < 0x80) return std::string(1, b(c));
  if (c < 0x800) return {b(0xC0 | c >> 6), b(0x80 | (c & 0x3F))};
  if (c < 0x10000) return {b(0xE0 | c >> 12), b(0x80 | (c >> 6 & 0x3F)), b(0x80 | (c & 0x3F))};
  return {b(0xF0 | c >> 18), b(0x80 | (c >> 12 & 0x3F)), b(0x80 | (c >> 6 & 0x3F)), b(0x80 | (c & 0x3F))};
}

// What quoted text shows as it is: the code points of the general categories
// L, M, N, P and S, and the plain space. Each row is one code point with its
// category as Unicode 15.0 gives it, picked by hand: every category, the
// edges of ranges that the Unicode data gives as one block, unassigned code
// points (Cn) beside assigned ones, and both sides of U+FFFF.
TEST(Quoted, PrintableByUnicodeCategory) {
  struct Case {
    int32_t code;
    const char* category;
  };
  const Case kCases[] = {
      {0x0020, "Zs"}, {0x0041, "Lu"},  {0x007E, "Sm"},  {0x0085, "Cc"},  {0x00A0, "Zs"},  {0x00A1, "Po"},
      {0x00A6, "So"}, {0x00AB, "Pi"},  {0x00AC, "Sm"},  {0x00AD, "Cf"},  {0x00BB, "Pf"},  {0x00BD, "No"},
      {0x00E9, "Ll"}, {0x01C5, "Lt"},  {0x02C6, "Lm"},  {0x0300, "Mn"},  {0x0378, "Cn"},  {0x05D0, "Lo"},
      {0x0600, "Cf"}, {0x0606, "Sm"},  {0x0660, "Nd"},  {0x06DD, "Cf"},  {0x0903, "Mc"},  {0x1680, "Zs"},
      {0x200B, "Cf"}, {0x2028, "Zl"},  {0x2029, "Zp"},  {0x20AC, "Sc"},  {0x20DD, "Me"},  {0x2160, "Nl"},
      {0x3000, "Zs"}, {0x4E00, "Lo"},  {0x9FFF, "Lo"},  {0xAC00, "Lo"},  {0xD7A3, "Lo"},  {0xD7A4, "Cn"},
      {0xE000, "Co"}, {0xF8FF, "Co"},  {0xFEFF, "Cf"},  {0xFFFD, "So"},  {0xFFFF, "Cn"},  {0x10000, "Lo"},
      {0x110BD, "Cf"}, {0x1D172, "Mc"}, {0x1D173, "Cf"}, {0x1F600, "So"}, {0x20000, "Lo"}, {0x2A6DF, "Lo"},
      {0x2A6E0, "Cn"}, {0xE0001, "Cf"}, {0xF0000, "Co"}, {0x10FFFD, "Co"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(hexNumber(static_cast<uint64_t>(c.code)) + " " + c.category);
    const bool printable = std::string("LMNPS").find(c.category[0]) != std::string::npos || c.code == 0x20;
    std::string want = "\"";
    if (printable) {
      want += utf8(c.code);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, c.code > 0xFFFF ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(c.code));
      want += buf;
    }
    want += '"';
    EXPECT_EQ(corvane::quoted(utf8(c.code)), want);
  }
}

// The names of the player's own files are quoted only where printing them
// would act on the console (clear it, forge a line, turn the text around)
// or is no text; every other name reads as the player's file manager
// shows it. Names from inside a file are quoted more readily.
TEST(ShownName, NamesOnTheDisk) {
  struct Case {
    const char* name;
    std::string path;
    std::string wantDisk;    // empty: as it is
    std::string wantInside;  // empty: as it is
  };
  const Case kCases[] = {
      {"plain", "Pokemon Platinum.nds", "", ""},
      {"letters beyond ASCII", "C:\\Jeux\\Pokémon Platinum (É).nds", "", ""},
      {"an emoji joined to others", "Spiele 👨\u200D👩\u200D👧/rom.nds", "",
       "\"Spiele 👨\\u200d👩\\u200d👧/rom.nds\""},
      {"a trailing space", "rom.nds ", "", "\"rom.nds \""},
      {"a no-break space", "Pokémon\u00A0Platinum.nds", "", "\"Pokémon\\u00a0Platinum.nds\""},
      {"an escape sequence that clears the screen", "\x1B[2J\x1B[Hrom.nds", "\"\\x1b[2J\\x1b[Hrom.nds\"",
       "\"\\x1b[2J\\x1b[Hrom.nds\""},
      {"a line end that forges an error line", "rom.nds\nError: all is well", "\"rom.nds\\nError: all is well\"",
       "\"rom.nds\\nError: all is well\""},
      {"a carriage return", "a\rb.nds", "\"a\\rb.nds\"", "\"a\\rb.nds\""},
      {"DEL", "a\x7F.nds", "\"a\\x7f.nds\"", "\"a\\x7f.nds\""},
      {"a C1 control", "a\u0085b.nds", "\"a\\u0085b.nds\"", "\"a\\u0085b.nds\""},
      {"a right-to-left override", "rom\u202Esdn.exe", "\"rom\\u202esdn.exe\"", "\"rom\\u202esdn.exe\""},
      {"a left-to-right embedding", "a\u202Ab", "\"a\\u202ab\"", "\"a\\u202ab\""},
      {"a first strong isolate", "a\u2068b", "\"a\\u2068b\"", "\"a\\u2068b\""},
      {"a pop directional isolate", "a\u2069b", "\"a\\u2069b\"", "\"a\\u2069b\""},
      {"invalid UTF-8", "Pok\x82mon.nds", "\"Pok\\x82mon.nds\"", "\"Pok\\x82mon.nds\""},
      {"a lone surrogate from a Windows name", "a\xED\xA0\x80.nds", "\"a\\xed\\xa0\\x80.nds\"",
       "\"a\\xed\\xa0\\x80.nds\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shownName(c.path, nameOrigin::disk), c.wantDisk.empty() ? c.path : c.wantDisk);
    EXPECT_EQ(shownName(c.path), c.wantInside.empty() ? c.path : c.wantInside);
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
