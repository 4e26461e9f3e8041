// The program's entry: options, banner, prompt, build, pause.
#pragma once

#include <string>
#include <vector>

namespace corvane {

/// Runs the builder with the command line `args` (the program's own path
/// first) and returns the exit status: 0 after success, --version or help,
/// 1 after a failure of the prompt or the build, 2 after an option error.
/// A run that runs out of memory, anywhere in the build, ends with the
/// error line of kOutOfMemory (base/error.h) and status 1.
int runBuilder(const std::vector<std::string>& args);

}  // namespace corvane
