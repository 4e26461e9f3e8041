#include "main/cli.h"

#include <new>

#include "base/digest.h"
#include "base/error.h"
#include "base/game.h"
#include "main/build.h"
#include "main/options.h"
#include "main/platform.h"

namespace corvane {
namespace {

// Keeps a console window opened just for this run readable until the user
// has seen the result. End of input also ends the wait.
void pause() {
  printOut("\nPress Enter to close.");
  std::string line;
  (void)readLine(line);
}

int fail(std::string_view message, bool pauseAfter) {
  // In pieces, so that the line needs no memory of its own: it may report
  // that there is none left.
  printErr("\nError: ");
  printErr(message);
  printErr("\n");
  if (pauseAfter) pause();
  return 1;
}

Result<std::string> askForROM() {
  printOut(std::string("Drag your ") + kGameName + " .nds file into this window, then press Enter.\n");
  printOut("> ");
  std::string line;
  bool ok = readLine(line);
  if (!ok && line.empty()) return Error("no ROM given");
  std::string path = cleanAnswer(line);
  if (path.empty()) return Error("no ROM given");
  // The answer as given comes first; only when it names no file are the
  // forms of a dropped file tried. Where none names a file either, the
  // build reports the answer as it was typed.
  if (!fileStatus(path)) {
    for (const std::string& form : droppedPathForms(path, nativePathRules())) {
      if (fileStatus(form)) return form;
    }
  }
  return path;
}

// The run after the options: banner, prompt, build, pause.
int run(const options& opts) {
  const bool pauseAfter = !opts.noPause;
  if (opts.version) {
    printOut(std::string(kVersion) + "\n");
    return 0;
  }
  printOut(titleLine() + "\n");
  printOut(std::string("Makes ") + kPortName + " for your 3DS from your " + kGameName + " ROM.\n\n");
  // The system's digest library is loaded before anything is hashed, so
  // that a missing or broken one ends the run here, with its cause.
  if (Error err = startDigests()) return fail(err.message(), pauseAfter);

  std::string romPath;
  if (!opts.positional.empty()) {
    romPath = opts.positional[0];
  } else {
    Result<std::string> asked = askForROM();
    if (!asked) return fail(asked.error().message(), pauseAfter);
    romPath = *asked;
  }
  if (Error err = buildFile(romPath, opts.out, opts.force)) return fail(err.message(), pauseAfter);
  if (pauseAfter) pause();
  return 0;
}

}  // namespace

int runBuilder(const std::vector<std::string>& args) {
  // Memory that runs out anywhere, on any thread (see runTogether), ends the
  // run here with an error line: everything the build held is freed by now,
  // and the file it was writing removed (see OutputFile).
  bool pauseAfter = false;
  try {
    const std::string program = args.empty() ? "corvane-builder" : baseName(args[0]);
    parsedArgs parsed = parseArgs(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
    switch (parsed.what) {
      case parsedArgs::outcome::help:
        printErr(usageText(program));
        return 0;
      case parsedArgs::outcome::error:
        printErr(parsed.message + "\n" + usageText(program));
        return 2;
      case parsedArgs::outcome::run:
        break;
    }
    pauseAfter = !parsed.opts.noPause;
    return run(parsed.opts);
  } catch (const std::bad_alloc&) {
    return fail(kOutOfMemory, pauseAfter);
  }
}

}  // namespace corvane
