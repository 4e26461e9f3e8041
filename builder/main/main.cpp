// The entry point. Windows hands the arguments over as UTF-16; they become
// UTF-8 like everything else in the builder.
#include <string>
#include <vector>

#include "main/cli.h"
#include "main/platform.h"

#ifdef _WIN32
#include <windows.h>

#include "base/wide.h"

int wmain(int argc, wchar_t** argv) {
  // From here on, a DLL loaded by name, by the builder or by Windows on its
  // behalf, comes from the system folder only: never from the program's own
  // folder, where whatever was downloaded beside it lies.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  corvane::removeOutputWhenStopped();
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(corvane::fromWide(argv[i]));
  return corvane::runBuilder(args);
}
#else
int main(int argc, char** argv) {
  corvane::removeOutputWhenStopped();
  return corvane::runBuilder(std::vector<std::string>(argv, argv + argc));
}
#endif
