// A DS image as the build reads it: its file system, its icon from the same
// bytes, and the level-3 image of the files that were read.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "fuzz/fuzz_support.h"
#include "lib/romfs_reader.h"
#include "lib/writers.h"
#include "rom/dsicon.h"
#include "rom/nitrofs.h"
#include "romfs/romfs.h"

namespace corvane {
namespace {

// Level-3 images up to this size are written out and read back.
constexpr int64_t kReadBackLimit = int64_t{4} << 20;

bool validUtf8(const std::string& s) {
  for (size_t i = 0, len = 0; i < s.size(); i += len)
    if (decodeUtf8(s, i, len) < 0) return false;
  return true;
}

// The independent reader must find every file with its bytes, when the
// paths are such that it can tell them apart: unique, and valid UTF-8 (any
// other byte becomes U+FFFD in the image).
void readBack(const pieces& image, const std::vector<romFile>& files) {
  if (image.size() > kReadBackLimit) return;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!validUtf8(files[i].path)) return;
    if (i > 0 && files[i - 1].path == files[i].path) return;
  }
  recordingWriter out;
  fuzz::require(!image.WriteTo(out).error, "the level-3 image cannot be written");
  Result<std::map<std::string, ByteView>> walked = romfsWalk(out.bytes);
  fuzz::require(static_cast<bool>(walked), "the level-3 image does not read back");
  fuzz::require(walked->size() == files.size(), "the level-3 image lists other files");
  for (const romFile& f : files) {
    auto it = walked->find(f.path);
    fuzz::require(it != walked->end(), "a file is missing from the level-3 image");
    fuzz::require(std::equal(it->second.begin(), it->second.end(), f.data.begin(), f.data.end()),
                  "a file's bytes differ in the level-3 image");
  }
}

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const ByteView rom(data, size);

  Result<dsIconImage> icon = dsIcon(rom);
  fuzz::require(icon || icon.error().message() == "the ROM has no DS icon", "odd icon error");

  Result<std::vector<romFile>> files = readNitroFS(rom);
  if (!files) {
    fuzz::require(!files.error().message().empty(), "a failure without a message");
    return 0;
  }
  for (size_t i = 0; i < files->size(); ++i) {
    const romFile& f = (*files)[i];
    fuzz::require(f.data.empty() || (f.data.data() >= rom.data() &&
                                     f.data.data() + f.data.size() <= rom.data() + rom.size()),
                  "a file's data is not a view into the ROM");
    fuzz::require(i == 0 || (*files)[i - 1].path <= f.path, "the files are not sorted");
  }

  const pieces image = buildRomFS(*files);
  countingWriter out;
  const WriteResult written = image.WriteTo(out);
  fuzz::require(!written.error, "the level-3 image cannot be written");
  fuzz::require(written.count == image.size() && out.total == image.size(),
                "the level-3 image is not as long as it says");
  readBack(image, *files);
  return 0;
}
