// Writes the Windows program's icon, the project's emblem, as an .ico file
// for the resource compiler:
//
//   make_icon OUT.ico
//
// Written only when its bytes changed, so that an unchanged icon does not
// make the build link the program again.
#include <algorithm>
#include <cstdio>
#include <string>

#include "lib/app_icon.h"
#include "lib/files.h"

int main(int argc, char** argv) {
  using namespace corvane;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUT.ico\n");
    return 2;
  }
  const auto path = utf8Path(argv[1]);
  const Bytes ico = makeAppIcon();
  Result<Bytes> old = loadFile(path);
  if (old && std::equal(old->begin(), old->end(), ico.begin(), ico.end())) return 0;
  if (Error err = saveFile(path, ico)) {
    std::fprintf(stderr, "make_icon: %s\n", err.message().c_str());
    return 1;
  }
  return 0;
}
