#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

Error removeEmptyFolder(const std::string& path) {
  if (::rmdir(systemPath(path)) == 0) return Error();
  return systemError("remove", path, errno);
}

namespace {

// How a run claims the temporary file NAME.part. Each run holds an exclusive
// lock (flock) on the temporary file it writes, from the moment it makes it
// until the file is renamed or removed. The lock belongs to the open file
// and goes with the process, so a run that crashed or lost its power holds
// none: its leftover is removed and the name used again, as always.
//
// Runs of the builder change the name in three ways only: a run makes it
// where nothing stands (O_EXCL); a run removes it, or renames it away,
// holding the lock of the file it leads to, after checking under that lock
// that it still leads there. Whoever holds the lock of the file under the
// name thus decides alone what becomes of the name, and no run ever removes,
// truncates or renames a file that another running builder writes.
//
// The windows that remain, and what closes each:
// - Between making a file and locking it, another run may take the file
//   for a leftover and remove it. The maker, once it holds the lock, finds
//   that its name leads elsewhere and stops before writing anything.
// - A run that finds a file locked stops at once (anotherRunWriting): it
//   neither waits for nor touches the other run's file.
// - Right before the rename the writer checks the name once more; only a
//   program other than the builder can have changed it, and then nothing is
//   renamed.
// - The swap of renamePath puts the earlier output under the temporary name
//   for a moment: it is locked like a temporary file meanwhile.
// A file system without locks (some network shares) refuses flock; there
// the runs go on as they did before locks were taken.

// Whether the name `path` itself, not followed if it is a link, leads to the
// file open as `fd`. Async-signal-safe.
bool namesFile(const char* path, int fd) {
  struct stat open, named;
  return fd >= 0 && ::fstat(fd, &open) == 0 && ::lstat(path, &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Locks the file open as `fd` for this run; false only when another run
// holds it.
bool lockFor(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return errno != EWOULDBLOCK;
  }
}

// The file being written, for the signal handler: its name (formed before
// the file is made) and descriptor, and the earlier output while renamePath
// has it under the temporary name. Set from the moment the file is made,
// cleared before its handle goes. Worker threads run only inside the
// producer, while none of this changes, so a handler on any thread finds
// the name still allocated.
std::atomic<const char*> partName{nullptr};
std::atomic<int> partFd{-1};
std::atomic<int> swappedFd{-1};

void removeOwnPart() {
  const char* name = partName.load();
  if (name == nullptr) return;
  if (namesFile(name, partFd.load()) || namesFile(name, swappedFd.load())) (void)::unlink(name);
}

// Only async-signal-safe calls: the file goes, then the signal is taken
// again the way it would have been, once this handler returns (it is
// blocked until then), so the shell sees the status of that signal.
void onStop(int signal) {
  const int saved = errno;
  removeOwnPart();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  (void)::sigaction(signal, &byDefault, nullptr);
  (void)::raise(signal);
  errno = saved;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds back the stop signals while it lives: one that came between making
// the file and recording it for the handler would leave the file behind. A
// stop held back is taken the moment this ends, with the file recorded.
// (The builder's other threads run only inside the producer, later.)
class stopsHeldBack {
 public:
  stopsHeldBack() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : kStopSignals) sigaddset(&stops, signal);
    (void)::pthread_sigmask(SIG_BLOCK, &stops, &before_);
  }
  ~stopsHeldBack() { (void)::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  stopsHeldBack(const stopsHeldBack&) = delete;
  stopsHeldBack& operator=(const stopsHeldBack&) = delete;

 private:
  sigset_t before_;
};

Error renameError(const std::string& from, const std::string& to, int err) {
  return Error("rename " + shownName(from, nameOrigin::disk) + " " + shownName(to, nameOrigin::disk) + ": " +
               systemText(err));
}

// Removes the name `path` itself, as the open of a temporary file fails.
Error removeName(const std::string& path) {
  if (::unlink(systemPath(path)) == 0 || errno == ENOENT) return Error();
  const int err = errno;
  struct stat st;
  if (::lstat(systemPath(path), &st) == 0 && S_ISDIR(st.st_mode)) return folderInTheWay(path);
  return systemError("open", path, err);
}

// Removes what stands under the temporary name `path`, unless it is the file
// of a run that is writing it. Whatever cannot be opened as it stands (a
// link, a socket, a file of another user) goes by its name, a link itself
// and never its target; a pipe does not block the open.
Error removeLeftover(const std::string& path) {
  const int fd = ::open(systemPath(path), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Error() : removeName(path);
  Error err;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    err = folderInTheWay(path);
  } else if (!lockFor(fd)) {
    err = anotherRunWriting(path);
  } else if (namesFile(systemPath(path), fd)) {
    err = removeName(path);
  }
  ::close(fd);  // and with it the lock, the name gone
  return err;
}

}  // namespace

void removeOutputWhenStopped() {
  struct sigaction act {};
  act.sa_handler = onStop;
  sigemptyset(&act.sa_mask);
  for (int signal : kStopSignals) sigaddset(&act.sa_mask, signal);
  for (int signal : kStopSignals) {
    // A signal the run was started to ignore (nohup, a shell's background
    // job) stays ignored.
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    (void)::sigaction(signal, &act, nullptr);
  }
}

namespace {

// Gives the file at `from` the name `to`, replacing a file that has it.
Error renamePath(const std::string& from, const std::string& to) {
#ifdef RENAME_EXCHANGE
  // An existing file is swapped with the new one in one step, and the old
  // one, now under `from`, removed after. Either way a complete file stands
  // under `to` at every moment, but a rename over an existing file makes
  // ext4 start writing the new file out at once (its guard for programs
  // that replace files without syncing them), which costs the build tens of
  // milliseconds for a file it may well replace again. Anything but a file
  // under `to` (nothing, a folder), or one locked by a run that has just
  // renamed it there, goes through the plain rename.
  const int old = ::open(systemPath(to), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat target;
  if (old >= 0 && ::fstat(old, &target) == 0 && S_ISREG(target.st_mode) && lockFor(old) &&
      namesFile(systemPath(to), old)) {
    swappedFd = old;
    const bool swapped =
        ::renameat2(AT_FDCWD, systemPath(from), AT_FDCWD, systemPath(to), RENAME_EXCHANGE) == 0;
    if (swapped) (void)::unlink(systemPath(from));
    swappedFd = -1;
    ::close(old);
    if (swapped) return Error();
  } else if (old >= 0) {
    ::close(old);
  }
#endif
  if (::rename(systemPath(from), systemPath(to)) == 0) return Error();
  return renameError(from, to, errno);
}

}  // namespace

struct OutputFile::Handle {
  // Open and locked from the moment the file is made until it is renamed or
  // removed; `closed` ends the writing before that.
  int fd = -1;
  bool closed = false;
  std::string path;

  void forget() {
    partName = nullptr;
    partFd = -1;
    ::close(fd);
    fd = -1;
  }
};

OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

OutputFile::~OutputFile() { discard(); }

Result<std::unique_ptr<OutputFile>> OutputFile::create(const std::string& path) {
  // Everything this run needs is allocated before the file is made, so that
  // no allocation failure can leave the file behind.
  auto handle = std::make_unique<Handle>();
  handle->path = path;
  std::unique_ptr<OutputFile> file(new OutputFile(std::move(handle)));
  Handle& h = *file->handle_;
  const char* name = systemPath(h.path);
  // The file is made anew, never opened: a name planted there beforehand (a
  // ROM pack can carry a "Corvane.cia.part" that links to ~/.bashrc) must
  // not take the write elsewhere. O_EXCL with O_NOFOLLOW refuses a link
  // that comes back after the leftover was removed. A name that is taken
  // again and again belongs to runs that are writing.
  for (int tries = 0; tries < 3; ++tries) {
    int fd = -1;
    int openErr = 0;
    {
      const stopsHeldBack held;
      fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      openErr = errno;
      if (fd >= 0) {
        h.fd = fd;
        partFd = fd;
        partName = name;
      }
    }
    if (fd >= 0) {
      if (lockFor(fd) && namesFile(name, fd)) return file;
      h.forget();
      return anotherRunWriting(path);
    }
    if (openErr != EEXIST) return systemError("open", path, openErr);
    if (Error err = removeLeftover(path)) return err;
  }
  return anotherRunWriting(path);
}

WriteResult OutputFile::write(ByteView data) {
  if (handle_->fd < 0 || handle_->closed) return {0, systemError("write", handle_->path, EBADF)};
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
  Handle& h = *handle_;
  if (h.fd < 0 || h.closed) return Error();
  h.closed = true;
  // The file stays open, and claimed, until it is renamed; closing a
  // duplicate reports what closing the file would (a network file system's
  // deferred write).
  const int copy = ::dup(h.fd);
  if (copy < 0 || ::close(copy) != 0) return systemError("close", h.path, errno);
  return Error();
}

Error OutputFile::renameTo(const std::string& to) {
  Handle& h = *handle_;
  if (h.fd < 0) return renameError(h.path, to, EBADF);
  struct stat named;
  if (::lstat(systemPath(h.path), &named) != 0) return renameError(h.path, to, errno);
  if (!namesFile(systemPath(h.path), h.fd)) return anotherRunWriting(h.path);
  if (Error err = renamePath(h.path, to)) return err;
  h.forget();
  return Error();
}

void OutputFile::discard() noexcept {
  Handle& h = *handle_;
  if (h.fd < 0) return;
  if (namesFile(systemPath(h.path), h.fd)) (void)::unlink(systemPath(h.path));
  h.forget();
}

}  // namespace corvane
