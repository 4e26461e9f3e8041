// Writes the demo ROM: a DS image of our own, with no game data, that the
// builder built with stand-in templates accepts.
//
//   make_demo_rom OUT.nds
#include <cstdio>
#include <string>

#include "lib/demo_rom.h"
#include "lib/files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_rom OUT.nds\n");
    return 2;
  }
  const std::string path = argv[1];
  if (corvane::Error err = corvane::saveFile(corvane::utf8Path(path),
                                                      corvane::makeDemoRom())) {
    std::fprintf(stderr, "make_demo_rom: %s\n", err.message().c_str());
    return 1;
  }
  return 0;
}
