// Writes the demo ROM: a DS image of our own, with no game data, that the
// builder built with stand-in templates accepts.
//
//   make_demo_rom OUT.nds
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/demo_rom.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_rom OUT.nds\n");
    return 2;
  }
  const std::string path = argv[1];
  const corvane::Bytes rom = corvane::makeDemoRom();
  std::ofstream out(std::filesystem::path(std::u8string(path.begin(), path.end())),
                    std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_demo_rom: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
