// Prepares the templates folder that the builder carries inside it.
//
//   make_templates OUT_DIR [--cia FILE] [--3dsx FILE] [--smdh FILE] [--manifest FILE]
//
// With the port's own files, each one is put through the checks the builder
// makes when it runs, and the CIA must come back unchanged when written with
// its own RomFS and icon (lib/port_files), so a broken port file is refused
// here and never reaches a player. Without them, deterministic stand-ins are made: the
// builder then builds and runs out of the box (on the demo ROM). The two
// programs are stored gzip-compressed with no time stamp, so the same inputs
// give the same executable.
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <map>
#include <string>

#include "base/game.h"
#include "lib/demo_rom.h"
#include "lib/files.h"
#include "lib/gzip.h"
#include "lib/port_files.h"
#include "lib/standin_3dsx.h"
#include "lib/standin_cia.h"
#include "lib/standin_smdh.h"
#include "main/templates.h"
#include "rom/manifest.h"
#include "rom/nitrofs.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Writes only when the content changed, so that an unchanged template does
// not make the build lay it into the executable again.
Error writeIfChanged(const fs::path& path, ByteView data) {
  Result<Bytes> old = loadFile(path);
  if (old && std::equal(old->begin(), old->end(), data.begin(), data.end())) return Error();
  return saveFile(path, data);
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: make_templates OUT_DIR [--cia FILE] [--3dsx FILE] [--smdh FILE] "
                 "[--manifest FILE]\n");
    return 2;
  }
  const std::string outDir = argv[1];
  std::map<std::string, std::string> given;
  for (int i = 2; i + 1 < argc; i += 2) given[argv[i]] = argv[i + 1];
  if ((argc - 2) % 2 != 0) {
    std::fprintf(stderr, "make_templates: %s needs a file\n", argv[argc - 1]);
    return 2;
  }
  for (const auto& [flag, file] : given) {
    if (flag != "--cia" && flag != "--3dsx" && flag != "--smdh" && flag != "--manifest") {
      std::fprintf(stderr, "make_templates: unknown option %s\n", flag.c_str());
      return 2;
    }
  }

  auto load = [&](const char* flag, auto makeStandIn) -> Result<Bytes> {
    auto it = given.find(flag);
    if (it == given.end()) return makeStandIn();
    return loadFile(utf8Path(it->second));
  };
  Result<Bytes> smdh = load("--smdh", [] { return makeStandInSmdh(); });
  if (!smdh) return std::fprintf(stderr, "make_templates: %s\n", smdh.error().message().c_str()), 1;
  Result<Bytes> cia = load("--cia", [&] { return makeStandInCIA(*smdh); });
  Result<Bytes> threedsx = load("--3dsx", [&] { return makeStandIn3DSX(*smdh); });
  Result<Bytes> manifestText = load("--manifest", []() -> Result<Bytes> {
    // The demo ROM's own manifest, so that the demo passes verification.
    const Bytes rom = makeDemoRom();
    Result<std::vector<romFile>> files = readNitroFS(rom);
    if (!files) return files.error();
    Result<std::string> text = formatManifest(*files);
    if (!text) return text.error();
    return Bytes(text->begin(), text->end());
  });
  for (const Result<Bytes>* r : {&cia, &threedsx, &manifestText}) {
    if (!*r) return std::fprintf(stderr, "make_templates: %s\n", r->error().message().c_str()), 1;
  }
  if (Error err = checkPortFiles(*cia, *threedsx, *smdh, *manifestText)) {
    std::fprintf(stderr, "make_templates: the port's %s\n", err.message().c_str());
    return 1;
  }

  std::error_code ec;
  const fs::path dir = utf8Path(outDir);
  fs::create_directories(dir, ec);
  Result<Bytes> ciaGz = gzip(*cia);
  Result<Bytes> threedsxGz = gzip(*threedsx);
  for (const Result<Bytes>* gz : {&ciaGz, &threedsxGz}) {
    if (!*gz) {
      std::fprintf(stderr, "make_templates: %s\n", gz->error().message().c_str());
      return 1;
    }
  }
  struct templateFile {
    const char* name;
    const char* flag;  // the option that gives the port's own
    Bytes data;
  };
  const templateFile files[] = {
      {kManifestTemplate, "--manifest", *manifestText},
      {kCiaTemplate, "--cia", *ciaGz},
      {k3dsxTemplate, "--3dsx", *threedsxGz},
      {kSmdhTemplate, "--smdh", *smdh},
  };
  for (const templateFile& f : files) {
    if (Error err = writeIfChanged(dir / f.name, f.data)) {
      std::fprintf(stderr, "make_templates: %s\n", err.message().c_str());
      return 1;
    }
  }
  // Each file on its own line, so that a packager sees at once which of
  // them are the port's and which would still be stand-ins in the builder.
  std::printf("templates ready in %s:\n", outDir.c_str());
  for (const templateFile& f : files) {
    auto it = given.find(f.flag);
    if (it == given.end()) {
      std::printf("  %-17s stand-in\n", f.name);
    } else {
      std::printf("  %-17s the port's, from %s\n", f.name, it->second.c_str());
    }
  }
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::run(argc, argv); }
