/*
 * Lays out a small made-up DS image from a fixed table of paths and sizes, each file filled with
 * generated bytes. The plan stands apart from the image, so a caller can have the file list
 * without building anything; makeDemoRom hands the same plan to buildDsRom.
 */
#include "lib/demo_rom.h"

#include <algorithm>
#include <string>

#include "base/game.h"
#include "lib/demo_icon.h"

namespace corvane {

dsRomPlan demoRomPlan() {
  struct demoFile {
    const char* path;
    size_t size;
  };
  // Folders and names of our own; sizes add up to a few megabytes.
  const demoFile kFiles[] = {
      {"data/world/map 01.bin", 393216},
      {"data/world/map 02.bin", 262144},
      {"data/world/tiles/ground.bin", 131072},
      {"data/world/tiles/water.bin", 65536},
      {"data/world/tiles/deep/caves.bin", 49152},
      {"data/text/en/dialogue.bin", 98304},
      {"data/text/en/menus.bin", 12288},
      {"data/text/names.bin", 4096},
      {"audio/music/theme one.sdat", 1048576},
      {"audio/music/theme two.sdat", 786432},
      {"audio/effects.sdat", 262144},
      {"graphics/sprites/creatures.narc", 524288},
      {"graphics/sprites/people.narc", 196608},
      {"graphics/ui/frames.narc", 32768},
      {"graphics/ui/fonts/small font.bin", 8192},
      {"graphics/ui/fonts/large font.bin", 16384},
      {"scripts/events.bin", 57344},
      {"scripts/empty.bin", 0},
      {"scripts/tiny.bin", 16},
  };
  dsRomPlan plan;
  plan.gameCode = kGameCode;
  // The seed goes up by one per row, the empty file included, so tiny.bin gets 19. A row put in or
  // taken out changes the seeds of the rows after it.
  uint64_t seed = 1;
  for (const demoFile& f : kFiles) plan.entries.push_back({f.path, placeholderBytes(seed++, f.size)});
  plan.icon = demoIconArt();
  return plan;
}

Bytes makeDemoRom() { return buildDsRom(demoRomPlan()).image; }

}  // namespace corvane
