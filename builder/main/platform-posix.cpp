#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/text.h"
#include "main/console_input.h"
#include "main/platform.h"

namespace corvane {
namespace {

std::string systemText(int err) { return std::strerror(err); }

// The path as the system takes it. The system reads a path only up to its
// first NUL, so a path that holds one would reach another file than the one
// it names; it names none, and becomes the empty path, which no call
// accepts (ENOENT, as for any path that names no file).
const char* systemPath(const std::string& path) {
  return path.find('\0') == std::string::npos ? path.c_str() : "";
}

Error systemError(std::string_view op, const std::string& path, int err) {
  return Error(std::string(op) + " " + shownName(path, nameOrigin::disk) + ": " + systemText(err));
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report a console that is gone
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

PathRules nativePathRules() { return PathRules{false}; }

void printOut(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void printErr(std::string_view text) { writeAll(STDERR_FILENO, text); }

long long readStdinChunk(char* buf, size_t capacity) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, capacity);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

Result<fileInfo> fileStatus(const std::string& path) {
  struct stat st;
  if (::stat(systemPath(path), &st) != 0) return Error(systemText(errno));
  return fileInfo{static_cast<int64_t>(st.st_size), S_ISDIR(st.st_mode)};
}

struct InputFile::Handle {
  int fd = -1;
  fileKind kind = fileKind::file;
  int64_t size = 0;
  std::string path;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

InputFile::~InputFile() { ::close(handle_->fd); }

Result<std::unique_ptr<InputFile>> InputFile::open(const std::string& path) {
  // A pipe with no writer would block the open, and one with a writer, or a
  // device such as /dev/zero, the reads: the open does not wait, and what it
  // opened is told by the handle itself, so that nothing can be swapped in
  // between the look and the read. Only a regular file is then read, and
  // that as usual, waiting for the disk.
  const int fd = ::open(systemPath(path), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error(systemText(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Error(systemText(err));
  }
  auto h = std::make_unique<Handle>();
  h->fd = fd;
  h->kind = S_ISREG(st.st_mode) ? fileKind::file : S_ISDIR(st.st_mode) ? fileKind::folder : fileKind::other;
  h->size = h->kind == fileKind::file ? static_cast<int64_t>(st.st_size) : 0;
  h->path = path;
  if (h->kind == fileKind::file) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return std::unique_ptr<InputFile>(new InputFile(std::move(h)));
}

fileKind InputFile::kind() const { return handle_->kind; }

Result<size_t> InputFile::read(MutableByteView into) {
  if (handle_->kind != fileKind::file) return notAFile(handle_->path);
  for (;;) {
    const ssize_t n = ::read(handle_->fd, into.data(), into.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return systemError("read", handle_->path, errno);
  }
}

Error InputFile::seek(int64_t offset) {
  if (handle_->kind != fileKind::file) return notAFile(handle_->path);
  if (::lseek(handle_->fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return systemError("read", handle_->path, errno);
  }
  return Error();
}

int64_t InputFile::size() const { return handle_->size; }

Error makeFolder(const std::string& path) {
  if (::mkdir(systemPath(path), 0755) == 0) return Error();
  int err = errno;
  struct stat st;
  if (err == EEXIST && ::stat(systemPath(path), &st) == 0 && S_ISDIR(st.st_mode)) return Error();
  if (err == EEXIST) err = ENOTDIR;
  return systemError("mkdir", path, err);
}

Error removeFile(const std::string& path) {
  if (::unlink(systemPath(path)) == 0) return Error();
  return systemError("remove", path, errno);
}

Error removeEmptyFolder(const std::string& path) {
  if (::rmdir(systemPath(path)) == 0) return Error();
  return systemError("remove", path, errno);
}

Error renamePath(const std::string& from, const std::string& to) {
#ifdef RENAME_EXCHANGE
  // An existing file is swapped with the new one in one step, and the old
  // one, now under `from`, removed after. Either way a complete file stands
  // under `to` at every moment, but a rename over an existing file makes
  // ext4 start writing the new file out at once (its guard for programs
  // that replace files without syncing them), which costs the build tens of
  // milliseconds for a file it may well replace again. Anything but a file
  // under `to` (nothing, a folder) goes through the plain rename.
  struct stat target;
  if (::lstat(systemPath(to), &target) == 0 && S_ISREG(target.st_mode) &&
      ::renameat2(AT_FDCWD, systemPath(from), AT_FDCWD, systemPath(to), RENAME_EXCHANGE) == 0) {
    (void)::unlink(systemPath(from));
    return Error();
  }
#endif
  if (::rename(systemPath(from), systemPath(to)) == 0) return Error();
  return Error("rename " + shownName(from, nameOrigin::disk) + " " + shownName(to, nameOrigin::disk) + ": " +
               systemText(errno));
}

struct OutputFile::Handle {
  int fd = -1;
  std::string path;
};

OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

OutputFile::~OutputFile() {
  if (handle_->fd >= 0) ::close(handle_->fd);
}

Result<std::unique_ptr<OutputFile>> OutputFile::create(const std::string& path) {
  // Whatever stands under the name goes first, and the file is made anew,
  // never opened: a name planted there beforehand (a ROM pack can carry a
  // "Corvane.cia.part" that links to ~/.bashrc) must not take the write
  // elsewhere. unlink removes a link itself, never its target; O_EXCL with
  // O_NOFOLLOW refuses a link that comes back in between.
  if (::unlink(systemPath(path)) != 0 && errno != ENOENT) {
    const int err = errno;
    struct stat st;
    if (::lstat(systemPath(path), &st) == 0 && S_ISDIR(st.st_mode)) return folderInTheWay(path);
    return systemError("open", path, err);
  }
  int fd = ::open(systemPath(path), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return systemError("open", path, errno);
  auto handle = std::make_unique<Handle>();
  handle->fd = fd;
  handle->path = path;
  return std::unique_ptr<OutputFile>(new OutputFile(std::move(handle)));
}

WriteResult OutputFile::write(ByteView data) {
  if (handle_->fd < 0) return {0, systemError("write", handle_->path, EBADF)};
  int64_t done = 0;
  while (static_cast<size_t>(done) < data.size()) {
    ssize_t n = ::write(handle_->fd, data.data() + done, data.size() - static_cast<size_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {done, systemError("write", handle_->path, errno)};
    done += n;
  }
  return {done, Error()};
}

Error OutputFile::close() {
  if (handle_->fd < 0) return Error();
  int fd = handle_->fd;
  handle_->fd = -1;
  if (::close(fd) != 0) return systemError("close", handle_->path, errno);
  return Error();
}

}  // namespace corvane
