// The files that travel inside the builder: the port's CIA and 3DSX, its
// SMDH and the manifest of the game's files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"

namespace corvane {

/// One stored file of a template store: its name (without "templates/")
/// and its stored bytes.
struct storedFile {
  std::string name;
  ByteView data;
};

/// A read-only folder of stored files.
class templateStore {
 public:
  explicit templateStore(std::vector<storedFile> files) : files_(std::move(files)) {}

  /// A fresh copy of the file `name`; a name ending in ".gz" is stored as a
  /// gzip stream and comes back decompressed. Fails when the file is
  /// missing, or with the decompressor's error when the stream is broken.
  Result<Bytes> get(std::string_view name) const;

 private:
  std::vector<storedFile> files_;
};

/// The store laid into this executable when it was built.
const templateStore& embeddedTemplates();

/// The file `name` of the embedded store (see templateStore::get).
inline Result<Bytes> templateFile(std::string_view name) { return embeddedTemplates().get(name); }

/// Decompresses a gzip stream of one or more members, checking each
/// member's CRC-32 and length.
Result<Bytes> gunzip(ByteView stream);

}  // namespace corvane
