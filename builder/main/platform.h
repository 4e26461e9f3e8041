// What the builder needs of the operating system: the console, files and
// paths. Paths are UTF-8 text everywhere in the builder; only this layer
// turns them into the system's own form (UTF-16 on Windows).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"
#include "base/reader.h"
#include "base/writer.h"

namespace corvane {

// Console. All text is UTF-8; on a Windows console it is shown as such.

/// Writes `text` to standard output.
void printOut(std::string_view text);
/// Writes `text` to standard error.
void printErr(std::string_view text);
/// Reads one line of standard input into `line`, up to and including its
/// line feed. Returns false when the read ended in an error or end of
/// input; `line` then holds whatever was read before that.
bool readLine(std::string& line);

// Files. Errors carry the system's own words.

/// What a status query tells of a file: its size, and whether it is a folder.
struct fileInfo {
  int64_t size = 0;
  bool folder = false;
};
/// The status of the file at `path`, following links; folders have one too.
Result<fileInfo> fileStatus(const std::string& path);
/// "NAME is not a file", with the last element of `path`.
Error notAFile(const std::string& path);
/// "PATH is a folder, not a file": a folder where a file is to be made.
Error folderInTheWay(const std::string& path);
/// Creates the folder `path` and every missing parent; an existing folder is fine.
Error makeFolders(const std::string& path);
/// Creates the one folder `path`, whose parent must exist; a folder already
/// there is fine, anything else there is an error.
Error makeFolder(const std::string& path);
/// Removes the folder at `path` if it is empty.
Error removeEmptyFolder(const std::string& path);

/// What a path names, as the handle opened on it tells.
enum class fileKind { file, folder, other };

/// A path opened for reading, whatever it names; only a file is read, piece
/// by piece, and errors of the reads name it.
class InputFile : public Reader {
 public:
  /// Opens `path` for reading without waiting for it (a pipe with no writer
  /// opens at once). Fails in the system's own words alone.
  static Result<std::unique_ptr<InputFile>> open(const std::string& path);
  ~InputFile() override;
  /// What the path named when it was opened: a folder or anything but a
  /// file (a pipe, a device) reads nothing, and fails with notAFile.
  fileKind kind() const;
  Result<size_t> read(MutableByteView into) override;
  Error seek(int64_t offset) override;
  /// The size of a file, as the handle told it when it was opened; 0 for
  /// anything else.
  int64_t size() const override;

 private:
  struct Handle;
  explicit InputFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

/// A file being written by this run, under a name that no other run of the
/// builder may take meanwhile: the temporary file of an atomic write.
class OutputFile : public Writer {
 public:
  /// Creates `path` anew for reading and writing (permission bits 0666 less
  /// the process's mask) and claims it for this run until it is renamed or
  /// removed. A file left there by a run that has ended is removed first,
  /// and so is anything else under the name, a link itself and never its
  /// target; a folder there is refused with folderInTheWay, and a file that
  /// another run of the builder is writing with anotherRunWriting.
  static Result<std::unique_ptr<OutputFile>> create(const std::string& path);
  /// Removes the file unless it was renamed (see discard).
  ~OutputFile() override;
  WriteResult write(ByteView data) override;
  /// Ends the writing and reports what closing the file reports (a write
  /// the system had put off); later writes fail. The file stays claimed.
  Error close();
  /// Gives the file the name `to`, replacing a file that has it, once sure
  /// that its own name still leads to it (anotherRunWriting when it does
  /// not). On Windows, a file under `to` that another program holds open (a
  /// virus scanner, a sync client) is waited for up to 2 seconds, and the
  /// error then says that another program has it open. After success the
  /// file is this run's no longer.
  Error renameTo(const std::string& to);
  /// Removes the file, unless it was renamed or its name leads to another
  /// file by now. Allocates nothing, so that it may run while an allocation
  /// failure unwinds the build.
  void discard() noexcept;

 private:
  struct Handle;
  explicit OutputFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

/// "another run of the builder is writing PATH; ...": the temporary file at
/// `path` belongs to a run that has not ended.
Error anotherRunWriting(const std::string& path);

/// From here on, a run stopped from outside (Ctrl-C, a closed terminal or
/// console window, SIGTERM) first removes the OutputFile it is writing, then
/// ends as it would have without this. Called once, by the program's entry.
void removeOutputWhenStopped();

// Paths, worked out on the text alone with this system's separators.

/// The last element of `path` ("." for an empty path).
std::string baseName(std::string_view path);
/// `path` without its last element ("." when nothing remains).
std::string folderOf(std::string_view path);
/// `folder` and `name` joined with a separator and cleaned (see cleanPath).
std::string joinPath(std::string_view folder, std::string_view name);

/// Path text rules of one kind of system: POSIX ('/') or Windows ('\' and
/// '/', drive letters and UNC shares). Exposed so both can be tested anywhere.
struct PathRules {
  bool windows;
};
/// The rules of the system the builder runs on.
PathRules nativePathRules();
std::string baseName(std::string_view path, PathRules rules);
std::string folderOf(std::string_view path, PathRules rules);
std::string joinPath(std::string_view folder, std::string_view name, PathRules rules);
/// The walk of makeFolders: `makeOne` for every folder that `path` names,
/// from the one below its volume (drive, share or root) down to `path`
/// itself, stopping at the first error, which it returns unchanged.
Error makeFolders(std::string_view path, PathRules rules,
                  const std::function<Error(const std::string&)>& makeOne);
/// Lexical clean-up: one separator between elements, no "." elements, ".."
/// resolved against the element before it where there is one, no trailing
/// separator; on Windows every '/' becomes '\'. An empty result is ".".
std::string cleanPath(std::string_view path, PathRules rules);

}  // namespace corvane
