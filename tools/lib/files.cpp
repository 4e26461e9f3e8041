#include "lib/files.h"

#include <fstream>
#include <iterator>

namespace corvane {

// Through std::u8string: a plain std::string would be read in the ANSI code
// page on Windows, which mangles é.
std::filesystem::path utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string pathText(const std::filesystem::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

Result<Bytes> loadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return Error("cannot read " + pathText(p));
  Bytes data(std::istreambuf_iterator<char>(f), (std::istreambuf_iterator<char>()));
  if (f.bad()) return Error("cannot read " + pathText(p));
  return data;
}

Error saveFile(const std::filesystem::path& p, ByteView data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  f.close();
  if (!f) return Error("cannot write " + pathText(p));
  return Error();
}

}  // namespace corvane
