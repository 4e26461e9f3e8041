// The entry point. Windows hands the arguments over as UTF-16; they become
// UTF-8 like everything else in the builder.
#include <string>
#include <vector>

#include "main/cli.h"

#ifdef _WIN32
#include "main/wide.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(corvane::fromWide(argv[i]));
  return corvane::runBuilder(args);
}
#else
int main(int argc, char** argv) {
  return corvane::runBuilder(std::vector<std::string>(argv, argv + argc));
}
#endif
