// make_manifest ROM [OUT]: writes the manifest of a DS ROM's files (SHA-1,
// size and path of every named file, sorted by path) to OUT or to standard
// output.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "rom/manifest.h"
#include "rom/nitrofs.h"

namespace {

// Paths arrive as UTF-8; only a std::u8string makes them into the right
// path on every platform.
std::filesystem::path utf8Path(const char* s) {
  std::string text(s);
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

int fail(const std::string& message) {
  std::fprintf(stderr, "make_manifest: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_manifest ROM [OUT]\n");
    return 2;
  }
  const std::filesystem::path romPath = utf8Path(argv[1]);
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(romPath, ec);
  if (ec) return fail(std::string("cannot open ") + argv[1] + ": " + ec.message());
  std::ifstream in(romPath, std::ios::binary);
  corvane::Bytes rom(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(rom.data()), static_cast<std::streamsize>(rom.size())))
    return fail(std::string("cannot read ") + argv[1]);

  corvane::Result<std::vector<corvane::romFile>> files = corvane::readNitroFS(rom);
  if (!files) return fail(std::string(argv[1]) + ": " + files.error().message());
  const std::string text = corvane::formatManifest(*files);

  if (argc == 2) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
      return fail("cannot write to standard output");
    return 0;
  }
  std::ofstream out(utf8Path(argv[2]), std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) return fail(std::string("cannot write ") + argv[2]);
  return 0;
}
