#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/wide.h"
#include "main/console_input.h"
#include "main/platform.h"

namespace corvane {
namespace {

Error systemError(std::string_view op, const std::string& path, DWORD code) {
  return Error(std::string(op) + " " + shownName(path, nameOrigin::disk) + ": " + systemText(code));
}

void writeAll(DWORD which, std::string_view text) {
  HANDLE h = GetStdHandle(which);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  DWORD mode;
  if (GetConsoleMode(h, &mode)) {
    // A console shows UTF-16 whatever its code page is.
    std::wstring w = toWide(text);
    const wchar_t* p = w.data();
    size_t left = w.size();
    while (left > 0) {
      DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
      DWORD done = 0;
      if (!WriteConsoleW(h, p, chunk, &done, nullptr) || done == 0) return;
      p += done;
      left -= done;
    }
    return;
  }
  // Redirected output gets the UTF-8 bytes as they are.
  while (!text.empty()) {
    DWORD chunk = text.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(text.size());
    DWORD done = 0;
    if (!WriteFile(h, text.data(), chunk, &done, nullptr) || done == 0) return;
    text.remove_prefix(done);
  }
}

}  // namespace

PathRules nativePathRules() { return PathRules{true}; }

void printOut(std::string_view text) { writeAll(STD_OUTPUT_HANDLE, text); }
void printErr(std::string_view text) { writeAll(STD_ERROR_HANDLE, text); }

long long readStdinChunk(char* buf, size_t capacity) {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return -1;
  DWORD mode;
  if (GetConsoleMode(h, &mode)) {
    // Read UTF-16 from the console, so that a dragged path such as
    // C:\Users\Zoé\Jeux\Pokémon Platinum.nds arrives intact; a UTF-16 unit
    // becomes at most 3 UTF-8 bytes, and a surrogate pair 4.
    std::vector<wchar_t> w(capacity / 3);
    DWORD got = 0;
    if (!ReadConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &got, nullptr)) return -1;
    if (got == 0) return 0;
    // Ctrl+Z at the start of a line ends the input, as it does for files.
    if (w[0] == 0x1A) return 0;
    std::string text = fromWide(std::wstring_view(w.data(), got));
    text.copy(buf, text.size());
    return static_cast<long long>(text.size());
  }
  DWORD got = 0;
  if (!ReadFile(h, buf, static_cast<DWORD>(capacity), &got, nullptr)) {
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return got;
}

Result<fileInfo> fileStatus(const std::string& path) {
  // A path that holds a NUL names no file (see systemPath): say so in the
  // words of a missing file, not those of the empty path it becomes.
  if (path.find('\0') != std::string::npos) return Error(systemText(ERROR_FILE_NOT_FOUND));
  // Through a handle, so that a symbolic link reports its target's size (the
  // attribute query would describe the link itself). Asking for attributes
  // alone, with backup semantics, also opens folders and files that another
  // program holds open.
  HANDLE h = CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error(systemText(GetLastError()));
  // A device or a pipe (NUL, CON, \\.\pipe\...) has no size to query; the
  // read refuses it through its own handle.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return fileInfo{};
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info);
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (!ok) return Error(systemText(err));
  return fileInfo{
      static_cast<int64_t>(static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow),
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

struct InputFile::Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  fileKind kind = fileKind::file;
  int64_t size = 0;
  std::string path;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

InputFile::~InputFile() { CloseHandle(handle_->h); }

Result<std::unique_ptr<InputFile>> InputFile::open(const std::string& path) {
  // A path that holds a NUL names no file (see systemPath): say so in the
  // words of a missing file, not those of the empty path it becomes.
  if (path.find('\0') != std::string::npos) return Error(systemText(ERROR_FILE_NOT_FOUND));
  // Backup semantics open a folder too, so that the handle can tell what
  // the path names; a console or a pipe, which would block the reads, and a
  // device such as NUL, which reads as something it is not, are no file
  // on a disk. What is read is what was looked at: nothing is swapped in
  // between.
  HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error(systemText(GetLastError()));
  auto handle = std::make_unique<Handle>();
  handle->h = h;
  handle->path = path;
  handle->kind = fileKind::other;
  if (GetFileType(h) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
      const DWORD err = GetLastError();
      CloseHandle(h);
      return Error(systemText(err));
    }
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    handle->kind = folder ? fileKind::folder : fileKind::file;
    if (!folder) {
      handle->size = static_cast<int64_t>(static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    }
  }
  return std::unique_ptr<InputFile>(new InputFile(std::move(handle)));
}

fileKind InputFile::kind() const { return handle_->kind; }

Result<size_t> InputFile::read(MutableByteView into) {
  if (handle_->kind != fileKind::file) return notAFile(handle_->path);
  const DWORD chunk = into.size() > 0x4000000 ? 0x4000000 : static_cast<DWORD>(into.size());
  DWORD got = 0;
  if (!ReadFile(handle_->h, into.data(), chunk, &got, nullptr)) {
    return systemError("read", handle_->path, GetLastError());
  }
  return static_cast<size_t>(got);
}

Error InputFile::seek(int64_t offset) {
  if (handle_->kind != fileKind::file) return notAFile(handle_->path);
  LARGE_INTEGER to;
  to.QuadPart = offset;
  if (!SetFilePointerEx(handle_->h, to, nullptr, FILE_BEGIN)) {
    return systemError("read", handle_->path, GetLastError());
  }
  return Error();
}

int64_t InputFile::size() const { return handle_->size; }

Error makeFolder(const std::string& path) {
  if (CreateDirectoryW(systemPath(path).c_str(), nullptr)) return Error();
  // A folder that is already there is fine, whatever the failure says: the
  // root of a removable drive (E:\) answers "access denied", not "already
  // exists".
  DWORD err = GetLastError();
  DWORD attrs = GetFileAttributesW(systemPath(path).c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return Error();
  if (err == ERROR_ALREADY_EXISTS) err = ERROR_DIRECTORY;
  return systemError("mkdir", path, err);
}

namespace {

// Virus scanners and sync clients (OneDrive holds the Downloads folder on
// many PCs) open a file that was just written to look at it, and while they
// hold it open without sharing its deletion it can be neither replaced nor
// removed. They let go within moments, so a rename or removal that fails
// this way is tried again for a while before the failure counts, as LLVM,
// Go's tooling and git for Windows do for the same reason.
constexpr ULONGLONG kHeldWaitMs = 2000;

bool mayBeHeld(DWORD err) {
  return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

/// Runs `attempt`, which replaces or removes `target`, until it succeeds,
/// fails in a way no other program causes, or kHeldWaitMs have passed;
/// returns ERROR_SUCCESS or the last failure's code.
template <class Attempt>
DWORD retryWhileHeld(Attempt attempt, const std::wstring& target) {
  const ULONGLONG start = GetTickCount64();
  DWORD pause = 5;
  for (;;) {
    if (attempt()) return ERROR_SUCCESS;
    const DWORD err = GetLastError();
    if (!mayBeHeld(err) || GetTickCount64() - start >= kHeldWaitMs) return err;
    // A folder in the way answers "access denied" too, but no waiting moves it.
    const DWORD attrs = GetFileAttributesW(target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return err;
    Sleep(pause);
    pause = pause < 50 ? pause * 2 : 100;
  }
}

/// Whether another program has `path` open without sharing its deletion.
/// Replacing such a file fails with "access denied", the very words of a
/// read-only folder; asking for the right to delete it tells the two apart.
bool heldOpen(const std::string& path) {
  HANDLE h = CreateFileW(systemPath(path).c_str(), DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

/// Why replacing the file at `path` failed with `err`, in words a player
/// can act on when another program holds it. "Access denied" is also what a
/// program that shares the file's deletion causes (then the file cannot be
/// told from one in a folder that cannot be written to), so that failure
/// names both causes.
std::string heldFailureText(DWORD err, const std::string& path) {
  const bool held = err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ||
                    (err == ERROR_ACCESS_DENIED && heldOpen(path));
  if (held) {
    return "another program has the file open (a virus scanner, a sync client, an emulator); "
           "close it and run the builder again";
  }
  if (err == ERROR_ACCESS_DENIED) {
    return systemText(err) +
           ": another program has the file open (a virus scanner, a sync client, an emulator), "
           "or the folder cannot be written to; close that program, or give another folder with --out";
  }
  return systemText(err);
}

Error renameError(const std::string& from, const std::string& to, const std::string& why) {
  return Error("rename " + shownName(from, nameOrigin::disk) + " " + shownName(to, nameOrigin::disk) + ": " + why);
}

// The file being written, for the console's control handler, which runs on
// a thread of its own. The handler removes the file through its handle and
// ends the process, holding `lock`; the writer makes and renames the file
// holding it too, so the rename happens either wholly before the handler
// or not at all.
struct fileBeingWritten {
  SRWLOCK lock = SRWLOCK_INIT;
  HANDLE file = INVALID_HANDLE_VALUE;
};

fileBeingWritten& beingWritten() {
  static fileBeingWritten state;
  return state;
}

// Marks the file open as `h` for removal once its last handle closes, which
// the end of the process does at the latest.
bool removeThrough(HANDLE h) {
  FILE_DISPOSITION_INFO gone{TRUE};
  return SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  fileBeingWritten& state = beingWritten();
  AcquireSRWLockExclusive(&state.lock);
  if (state.file != INVALID_HANDLE_VALUE) (void)removeThrough(state.file);
  // The status Windows gives a program that Ctrl-C ends. The lock stays
  // taken: nothing is renamed from here on.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

// What mingw's headers may lack of the rename by handle: its information
// class and flags, as the Windows SDK declares them, and the structure
// with a 32-bit field of flags where older headers have a BOOLEAN.
constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
struct renameInfo {
  DWORD flags;  // FileRenameInfo reads its low byte as ReplaceIfExists
  HANDLE rootDirectory;
  DWORD fileNameLength;  // in bytes
  WCHAR fileName[1];
};

// The request to give a file the name `to`: its full path in the form the
// kernel takes (\??\C:\..., \??\UNC\server\...).
std::vector<BYTE> renameRequest(const std::wstring& to) {
  DWORD n = GetFullPathNameW(to.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(to.c_str(), n, full.data(), nullptr);
  full.resize(n);
  std::wstring nt;
  if (full.rfind(L"\\\\?\\", 0) == 0) {
    nt = L"\\??\\" + full.substr(4);
  } else if (full.rfind(L"\\\\", 0) == 0) {
    nt = L"\\??\\UNC\\" + full.substr(2);
  } else {
    nt = L"\\??\\" + full;
  }
  std::vector<BYTE> request(offsetof(renameInfo, fileName) + (nt.size() + 1) * sizeof(WCHAR), 0);
  auto* info = reinterpret_cast<renameInfo*>(request.data());
  info->fileNameLength = static_cast<DWORD>(nt.size() * sizeof(WCHAR));
  std::copy(nt.begin(), nt.end(), info->fileName);
  return request;
}

// Renames the file open as `h` by `request`. A file under the new name is
// replaced with POSIX semantics where Windows has them (10, since 1709, on
// NTFS): its name goes at once even while another program holds it open,
// sharing its deletion, as virus scanners and sync clients do. Where that
// is refused (an older Windows, FAT32 and exFAT on SD cards) the classic
// replacement follows, the one MoveFileEx makes, through the same handle.
bool renameThrough(HANDLE h, std::vector<BYTE>& request) {
  auto* info = reinterpret_cast<renameInfo*>(request.data());
  const DWORD size = static_cast<DWORD>(request.size());
  info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  if (SetFileInformationByHandle(h, kFileRenameInfoEx, info, size)) return true;
  const DWORD err = GetLastError();
  if (err != ERROR_INVALID_PARAMETER && err != ERROR_NOT_SUPPORTED && err != ERROR_INVALID_FUNCTION &&
      err != ERROR_CALL_NOT_IMPLEMENTED) {
    SetLastError(err);
    return false;
  }
  info->flags = TRUE;
  return SetFileInformationByHandle(h, FileRenameInfo, info, size);
}

}  // namespace

void removeOutputWhenStopped() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

Error removeEmptyFolder(const std::string& path) {
  if (RemoveDirectoryW(systemPath(path).c_str())) return Error();
  return systemError("remove", path, GetLastError());
}

namespace {

// The path of the file open as `h`, as the system resolves it; empty when
// the system cannot tell.
std::wstring finalPath(HANDLE h) {
  std::wstring out(1024, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()),
                                        FILE_NAME_NORMALIZED);
    if (n == 0) return std::wstring();
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    out.resize(n);
  }
}

// True when the name `path`, opened as `h`, resolves to a file of another
// name or folder. Windows opens a link itself when asked to, but wine shows
// a Unix link as the file it points at, and would delete that file through
// it. The folder is resolved on its own, so that a folder reached through a
// junction or a substituted drive does not count.
bool leadsElsewhere(HANDLE h, const std::string& path) {
  const std::wstring got = finalPath(h);
  HANDLE folder = CreateFileW(systemPath(folderOf(path)).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  std::wstring want = finalPath(folder);
  CloseHandle(folder);
  if (got.empty() || want.empty()) return false;
  if (want.back() != L'\\') want += L'\\';
  want += toWide(baseName(path));
  return CompareStringOrdinal(got.data(), static_cast<int>(got.size()), want.data(),
                              static_cast<int>(want.size()), TRUE) != CSTR_EQUAL;
}

// Removes what stands under `path`: a file, or a link itself (never its
// target). A folder is refused, and so is a name that leads to another file.
Error removeWhatStandsAt(const std::string& path) {
  const std::wstring wide = systemPath(path);
  HANDLE h = INVALID_HANDLE_VALUE;
  const DWORD err = retryWhileHeld(
      [&] {
        h = CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        return h != INVALID_HANDLE_VALUE;
      },
      wide);
  if (h == INVALID_HANDLE_VALUE) {
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return Error();
    // A run of the builder shares the file it writes for reading only, so
    // that no other run can remove it; one that held it longer than the
    // wait is still writing.
    if (err == ERROR_SHARING_VIOLATION) return anotherRunWriting(path);
    return systemError("open", path, err);
  }
  Error result;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    result = systemError("open", path, GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
             !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    result = folderInTheWay(path);
  } else if (leadsElsewhere(h, path)) {
    result = Error(shownName(path, nameOrigin::disk) + " is a link to another file (remove it, then build again)");
  } else if (!removeThrough(h)) {
    result = systemError("open", path, GetLastError());
  }
  CloseHandle(h);
  return result;
}

}  // namespace

struct OutputFile::Handle {
  // Open, shared for reading only, until the file is renamed or removed;
  // `closed` ends the writing before that.
  HANDLE h = INVALID_HANDLE_VALUE;
  bool closed = false;
  std::string path;

  // Closes the file, which the control handler then no longer removes.
  void forget() {
    fileBeingWritten& state = beingWritten();
    AcquireSRWLockExclusive(&state.lock);
    if (state.file == h) state.file = INVALID_HANDLE_VALUE;
    ReleaseSRWLockExclusive(&state.lock);
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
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
  // Whatever stands under the name goes first, and the file is made anew,
  // never opened: a name planted there beforehand, a symbolic link or a
  // junction, must not take the write elsewhere. The create neither reuses
  // a name that came back in between nor follows one. The file is shared
  // for reading only: no other run of the builder can remove or rename it
  // while this one holds it, and it is renamed and removed through its own
  // handle (hence DELETE).
  if (Error err = removeWhatStandsAt(path)) return err;
  const std::wstring wide = systemPath(path);
  fileBeingWritten& state = beingWritten();
  AcquireSRWLockExclusive(&state.lock);
  h.h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const DWORD err = GetLastError();
  if (h.h != INVALID_HANDLE_VALUE) state.file = h.h;
  ReleaseSRWLockExclusive(&state.lock);
  if (h.h != INVALID_HANDLE_VALUE) return file;
  // Made by another run in the moment since the name was found free.
  if (err == ERROR_FILE_EXISTS) return anotherRunWriting(path);
  return systemError("open", path, err);
}

WriteResult OutputFile::write(ByteView data) {
  if (handle_->h == INVALID_HANDLE_VALUE || handle_->closed) {
    return {0, systemError("write", handle_->path, ERROR_INVALID_HANDLE)};
  }
  int64_t done = 0;
  while (static_cast<size_t>(done) < data.size()) {
    size_t left = data.size() - static_cast<size_t>(done);
    DWORD chunk = left > 0x4000000 ? 0x4000000 : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!WriteFile(handle_->h, data.data() + done, chunk, &n, nullptr)) {
      return {done, systemError("write", handle_->path, GetLastError())};
    }
    done += n;
  }
  return {done, Error()};
}

Error OutputFile::close() {
  // The handle stays open, and the file this run's, until the rename; what
  // Windows would report on closing it, it reports on the writes already.
  handle_->closed = true;
  return Error();
}

Error OutputFile::renameTo(const std::string& to) {
  Handle& h = *handle_;
  if (h.h == INVALID_HANDLE_VALUE) return renameError(h.path, to, systemText(ERROR_INVALID_HANDLE));
  const std::wstring wideTo = systemPath(to);
  // A name that holds a NUL names no file (see systemPath); the rename
  // request is made of the name alone, and must never be an empty one.
  if (wideTo.empty()) return renameError(h.path, to, systemText(ERROR_INVALID_NAME));
  std::vector<BYTE> request = renameRequest(wideTo);
  fileBeingWritten& state = beingWritten();
  const DWORD err = retryWhileHeld(
      [&] {
        AcquireSRWLockExclusive(&state.lock);
        const bool renamed = renameThrough(h.h, request);
        const DWORD code = GetLastError();
        if (renamed && state.file == h.h) state.file = INVALID_HANDLE_VALUE;
        ReleaseSRWLockExclusive(&state.lock);
        SetLastError(code);
        return renamed;
      },
      wideTo);
  // This run's own handle shares nothing but reading, so only the target can
  // be held by another program.
  if (err != ERROR_SUCCESS) return renameError(h.path, to, heldFailureText(err, to));
  h.forget();
  return Error();
}

void OutputFile::discard() noexcept {
  Handle& h = *handle_;
  if (h.h == INVALID_HANDLE_VALUE) return;
  (void)removeThrough(h.h);
  h.forget();
}

}  // namespace corvane
