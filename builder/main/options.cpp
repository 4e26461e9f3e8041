/*
 * Turns the command line into options and the typed answer to the ROM prompt into paths to try.
 * The table kOptions serves both parseArgs, which looks names up in it, and usageText, which lists
 * it. For the prompt, cleanAnswer comes first, and droppedPathForms then works on its result,
 * running one decoder for each way a dropped path may be written. Nothing here touches the disk:
 * the caller finds out which path exists.
 */
#include "main/options.h"

#include <algorithm>
#include <string_view>

#include "base/game.h"
#include "base/text.h"

namespace corvane {
namespace {

struct optionInfo {
  const char* name;
  // A switch takes a value only after '=', so in "--force false" the word false becomes the first
  // positional argument. An option that is no switch also takes the argument after it.
  bool isSwitch;
  std::string help;
};

// In the order the usage listing shows them: alphabetical.
const optionInfo kOptions[] = {
    {"force", true, std::string("build even if the ROM's files differ from ") + kGameName},
    {"no-pause", true, "do not wait for Enter before closing"},
    {"out", false, "folder for the game files (default: the ROM's folder)"},
    {"version", true, "print the version"},
};

// Returns whether v is one of the listed spellings; for others, such as "tRUE" or an empty value,
// on stays as it was.
bool parseSwitch(const std::string& v, bool& on) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (v == t) return on = true, true;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (v == f) return on = false, true;
  }
  return false;
}

// Needs a line for each switch in kOptions, because parseArgs writes through the result without
// testing it for null.
bool* switchFor(options& o, const std::string& name) {
  if (name == "force") return &o.force;
  if (name == "no-pause") return &o.noPause;
  if (name == "version") return &o.version;
  return nullptr;
}

// Unicode white space: the ASCII controls \t \n \v \f \r, the space, NEL,
// NO-BREAK SPACE and the other separators of the Z categories.
bool isSpace(int32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // The range ends before U+200B, the zero width space, which therefore counts as text.
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

parsedArgs parseArgs(const std::vector<std::string>& args) {
  parsedArgs r;
  size_t i = 0;
  auto fail = [&](std::string message) {
    r.what = parsedArgs::outcome::error;
    r.message = std::move(message);
    return r;
  };
  while (i < args.size()) {
    const std::string& arg = args[i];
    // The first argument that is no option ends the parsing, a lone "-" included: in "rom.nds
    // --force" both words end up positional.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options and is dropped
        ++i;
        break;
      }
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);
    ++i;
    std::string value;
    // Split at the first '=', so "--out=a=b" gives the name out and the value a=b.
    const size_t eq = name.find('=');
    const bool hasValue = eq != std::string::npos;
    if (hasValue) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const optionInfo* info = nullptr;
    for (const optionInfo& o : kOptions) {
      if (name == o.name) info = &o;
    }
    if (info == nullptr) {
      if (name == "h" || name == "help") {
        r.what = parsedArgs::outcome::help;
        return r;
      }
      return fail("flag provided but not defined: -" + name);
    }
    if (info->isSwitch) {
      bool on = true;
      if (hasValue && !parseSwitch(value, on)) {
        return fail("invalid boolean value " + corvane::quoted(value) + " for -" + name + ": parse error");
      }
      *switchFor(r.opts, name) = on;
      continue;
    }
    // The next argument is taken whatever it looks like: "--out --force" names a folder --force.
    // "--out=" counts as a value, an empty one.
    if (!hasValue) {
      if (i >= args.size()) return fail("flag needs an argument: -" + name);
      value = args[i++];
    }
    // Reached by out alone, the one row of kOptions that is no switch; another such option would
    // need a choice here.
    r.opts.out = value;
  }
  r.opts.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return r;
}

std::string titleLine() { return std::string(kPortName) + " builder " + kVersion; }

std::string usageText(const std::string& program) {
  std::string s = titleLine() + "\n\nusage: " + program +
                  " [--out folder] [--force] [rom.nds]\n\n";
  for (const optionInfo& o : kOptions) {
    s += std::string("  -") + o.name + (o.isSwitch ? "" : " string") + "\n    \t" + o.help + "\n";
  }
  return s;
}

std::string cleanAnswer(const std::string& line) {
  // Find the first and the last character that is not white space.
  size_t begin = line.size(), end = 0;
  // Steps by whole characters, so that a space of several bytes is trimmed as one. For two spaces,
  // "a b" and a line end, begin is 2 and end is 5; a blank line leaves end at 0 and gives an empty
  // answer.
  for (size_t i = 0; i < line.size();) {
    size_t len;
    int32_t c = decodeUtf8(line, i, len);
    if (!isSpace(c)) {
      if (begin == line.size()) begin = i;
      end = i + len;
    }
    i += len;
  }
  if (begin >= end) return std::string();
  std::string s = line.substr(begin, end - begin);
  // The size test keeps an answer that is one quote character from matching itself as a pair.
  if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0]) {
    s = s.substr(1, s.size() - 2);
  }
  return s;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The shell word My\ ROM\ \(1\).nds: a backslash keeps the character after
// it as it is, a backslash included.
std::string withoutBackslashes(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to protect and is kept.
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// file:///path or file://localhost/path, with %XX for any byte. Empty when
// the answer is no such URI, or an escape is malformed or makes a NUL.
std::string fromFileUri(std::string_view s) {
  constexpr std::string_view kScheme = "file://";
  constexpr std::string_view kLocalHost = "localhost";
  if (!s.starts_with(kScheme)) return std::string();
  s.remove_prefix(kScheme.size());
  if (s.starts_with(kLocalHost)) s.remove_prefix(kLocalHost.size());
  // Any other host leaves its name in front of the slash and is refused here.
  if (!s.starts_with('/')) return std::string();
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must lie inside the string, so a cut-off "%4" is refused. "%20" gives 2 * 16 + 0
    // = 32, a space.
    const int high = i + 2 < s.size() ? hexValue(s[i + 1]) : -1;
    const int low = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::string();
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// 'Zoe'\''s ROM.nds' without its outer quotes: each '\'' is one apostrophe.
std::string withApostrophes(std::string_view s) {
  constexpr std::string_view kEscaped = "'\\''";
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.substr(i).starts_with(kEscaped)) {
      out += '\'';
      i += kEscaped.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> droppedPathForms(const std::string& answer, PathRules rules) {
  std::vector<std::string> forms;
  if (rules.windows) return forms;
  for (std::string form : {withoutBackslashes(answer), fromFileUri(answer), withApostrophes(answer)}) {
    // Drops forms that undid nothing or repeat an earlier one. Zoe'\''s gives two: Zoe'''s from
    // the backslash rule, then Zoe's from the apostrophe rule.
    if (!form.empty() && form != answer &&
        std::find(forms.begin(), forms.end(), form) == forms.end()) {
      forms.push_back(std::move(form));
    }
  }
  return forms;
}

}  // namespace corvane
