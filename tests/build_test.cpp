// The build in memory: the pipeline given the ROM's bytes, a template store
// and a disk of its own, with no process and no file. (The builder started
// as a program is tested in end_to_end_test.cpp.)
#include "main/build.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/demo_build.h"
#include "lib/cia_reader.h"
#include "lib/gzip.h"
#include "lib/or_exit.h"
#include "lib/standin_3dsx.h"
#include "lib/standin_cia.h"
#include "lib/standin_smdh.h"
#include "lib/writers.h"
#include "main/platform.h"
#include "main/templates.h"
#include "rom/manifest.h"
#include "rom/nitrofs.h"

namespace corvane {
namespace {

using fixtures::demoFiles;
using fixtures::demoRom;
using fixtures::expectOutputBytes;
using fixtures::fileMap;
using fixtures::kChecking;
using fixtures::wantIcon;

// The stand-in templates, as make_templates lays them into a builder, with
// the manifest of the demo ROM's files.
struct standInTemplates {
  // Members are initialised in the order they are declared, and each may use only those above it:
  // the SMDH goes into both the CIA and the 3DSX, their gzipped forms follow, and the store comes
  // last because it is made from the others.
  Bytes smdh = makeStandInSmdh();
  Bytes cia = makeStandInCIA(smdh);
  // The store gets the gzipped CIA, while the plain one above stays for the test to compare the
  // output with.
  Bytes ciaGz = orExit(gzip(cia));
  Bytes threedsxGz = orExit(gzip(makeStandIn3DSX(smdh)));
  Bytes manifestText = demoManifest();
  templateStore store{{{kManifestTemplate, manifestText},
                       {kCiaTemplate, ciaGz},
                       {k3dsxTemplate, threedsxGz},
                       {kSmdhTemplate, smdh}}};

  // Static because it runs while the struct's own members are still being initialised; it depends
  // on none of them.
  static Bytes demoManifest() {
    const fileMap files = demoFiles();
    std::vector<romFile> listed;
    for (const auto& [path, data] : files) listed.push_back({path, data});
    const std::string text = orExit(formatManifest(listed));
    return Bytes(text.begin(), text.end());
  }
};

// A disk in memory. What it does goes into the transcript of the printed
// lines, so that the order of lines and writes shows.
class memoryDisk final : public outputDisk {
 public:
  memoryDisk(std::string& transcript, std::string refuse) : log_(transcript), refuse_(std::move(refuse)) {}
  std::map<std::string, Bytes> files;

  // The call is logged before the refusal is decided, so a refused folder still leaves its
  // "[folder out]" line in the transcript.
  Error makeFolders(const std::string& path) override {
    log_ += "[folder " + path + "]\n";
    return path == refuse_ ? Error("refused on purpose") : Error();
  }
  Error writeFile(const std::string& target, const producer& produce) override {
    // The producer runs to its end against a writer in memory, so a refusal here comes after the
    // content was made, not in place of it.
    recordingWriter w;
    Error err = produce(w);
    // An error from the producer is kept and takes precedence over the refusal.
    if (!err && target == refuse_) err = Error("refused on purpose");
    log_ += (err ? "[not written " : "[written ") + target + "]\n";
    // Only a successful write leaves an entry, so the presence of a path in the map means that the
    // whole file was produced and accepted.
    if (!err) files[target] = std::move(w.bytes);
    return err;
  }

 private:
  // Held by reference and shared with the test's line callback, so the string must outlive the
  // disk.
  std::string& log_;
  std::string refuse_;
};

TEST(BuildPipeline, InMemory) {
  const standInTemplates templates;
  const std::string cia = joinPath("out", "Corvane.cia"), threedsx = joinPath("out", "Corvane.3dsx");
  const std::string match = "  All 19 game files match.\n";
  const std::string differs =
      "  1 of the game's files differ from Pokémon Platinum (USA):\n    scripts/tiny.bin\n";
  // The "Writing" line comes before the disk's own bracketed entry, and the CIA is finished before
  // the 3DSX is begun.
  const std::string writes = "Packing the game files\n[folder out]\nWriting " + cia + "\n[written " + cia +
                             "]\nWriting " + threedsx + "\n[written " + threedsx + "]\n";
  struct Case {
    const char* name;
    std::function<void(demoRom&)> change;
    bool force;
    std::string refuse;  // the folder or file the disk refuses
    std::string wantTranscript;  // after the checking line
    std::string wantError;
    int wantFiles;  // the CIA, then the 3DSX
    // Compared only when both outputs are expected, so the cases that fail leave the default.
    wantIcon icon = wantIcon::demoRoms;
  };
  const auto unchanged = [](demoRom&) {};
  const auto changed = [](demoRom& r) { r.changeFile("scripts/tiny.bin"); };
  // Forcing matters only when a file differs: without a difference the transcript is the same as
  // unforced. Another game code stops the build straight after the checking line, before any match
  // or difference is reported. When the 3DSX is refused, the CIA already written stays on the
  // disk, hence one file.
  const Case kCases[] = {
      {"the demo ROM", unchanged, false, "", match + writes, "", 2},
      {"forced, nothing differs", unchanged, true, "", match + writes, "", 2},
      {"no DS icon", [](demoRom& r) { putLe32(r.rom, kDsIconAt, 0); }, false, "",
       match + "  (the ROM has no DS icon: keeping the plain icon)\n" + writes, "", 2, wantIcon::plain},
      {"a changed file", changed, false, "", differs,
       "this ROM is not an unmodified Pokémon Platinum (USA); the port may not run with it (--force builds "
       "it anyway)",
       0},
      {"a changed file, forced", changed, true, "", differs + "  Building anyway (--force).\n" + writes, "", 2},
      {"another game", [](demoRom& r) { putBytes(r.rom, kDsGameCodeAt, asBytes("CPUP")); }, false, "", "",
       "this is not Pokémon Platinum (USA): its game code is \"CPUP\", not \"CPUE\"", 0},
      {"the folder refused", unchanged, false, "out", match + "Packing the game files\n[folder out]\n",
       "refused on purpose", 0},
      {"the 3DSX refused", unchanged, false, threedsx,
       match + "Packing the game files\n[folder out]\nWriting " + cia + "\n[written " + cia + "]\nWriting " +
           threedsx + "\n[not written " + threedsx + "]\n",
       "refused on purpose", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own ROM, since the change edits it in place.
    demoRom r;
    c.change(r);
    std::string transcript;
    memoryDisk disk(transcript, c.refuse);
    // Lines are appended as they come, with no newline added, so the expected texts carry their
    // own. The disk logs into the same string, which is what fixes the order of messages against
    // writes.
    Error err = build(r.rom, templates.store, c.force, "out",
                      [&](std::string_view line) { transcript += line; }, disk);
    EXPECT_EQ(err.message(), c.wantError);
    EXPECT_EQ(transcript, kChecking + c.wantTranscript);
    // The counts are taken before the lookups with [] below, which would insert an empty entry for
    // a missing path and hide its absence.
    EXPECT_EQ(disk.files.count(cia), c.wantFiles >= 1 ? 1u : 0u);
    EXPECT_EQ(disk.files.count(threedsx), c.wantFiles >= 2 ? 1u : 0u);
    // This also covers the case where the 3DSX is refused: the CIA left behind must still be
    // complete and verify.
    if (c.wantFiles >= 1) {
      Error checked = checkCIA(disk.files[cia], templates.cia);
      EXPECT_FALSE(checked) << checked.message();
    }
    if (c.wantFiles == 2) {
      expectOutputBytes(disk.files[cia], disk.files[threedsx], templates.cia, templates.smdh, r.files, c.icon);
    }
  }
}

}  // namespace
}  // namespace corvane
