// make_manifest ROM [OUT]: writes the manifest of a DS ROM's files (SHA-1,
// size and path of every named file, sorted by path) to OUT or to standard
// output.
#include <cstdio>
#include <string>

#include "lib/files.h"
#include "rom/manifest.h"
#include "rom/nitrofs.h"

namespace {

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
  using corvane::utf8Path;
  const corvane::Result<corvane::Bytes> rom = corvane::loadFile(utf8Path(argv[1]));
  if (!rom) return fail(rom.error().message());

  corvane::Result<std::vector<corvane::romFile>> files = corvane::readNitroFS(*rom);
  if (!files) return fail(std::string(argv[1]) + ": " + files.error().message());
  corvane::Result<std::string> made = corvane::formatManifest(*files);
  if (!made) return fail(made.error().message());
  const std::string& text = *made;

  if (argc == 2) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
      return fail("cannot write to standard output");
    return 0;
  }
  if (corvane::Error err = corvane::saveFile(utf8Path(argv[2]), corvane::asBytes(text)))
    return fail(err.message());
  return 0;
}
