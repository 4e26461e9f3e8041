#include <windows.h>

#include <string>
#include <vector>

#include "base/wide.h"
#include "main/console_input.h"
#include "main/platform.h"

namespace corvane {
namespace {

Error systemError(std::string_view op, const std::string& path, DWORD code) {
  return Error(std::string(op) + " " + path + ": " + systemText(code));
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
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info);
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (!ok) return Error(systemText(err));
  return fileInfo{
      static_cast<int64_t>(static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow),
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

Result<FileBytes> readWholeFile(const std::string& path, int64_t limit) {
  HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return systemError("open", path, GetLastError());
  FileBytes data;
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0 && size.QuadPart <= limit) {
    data.resize(static_cast<size_t>(size.QuadPart) + 1);
  }
  const size_t cap = static_cast<size_t>(limit) + 1;
  size_t used = 0;
  while (used < cap) {
    if (used == data.size()) {
      size_t grow = used / 2 > 65536 ? used / 2 : 65536;
      data.resize(cap - used < grow ? cap : used + grow);
    }
    size_t room = data.size() - used;
    DWORD chunk = room > 0x4000000 ? 0x4000000 : static_cast<DWORD>(room);
    DWORD got = 0;
    if (!ReadFile(h, data.data() + used, chunk, &got, nullptr)) {
      DWORD err = GetLastError();
      CloseHandle(h);
      return systemError("read", path, err);
    }
    if (got == 0) break;
    used += got;
  }
  CloseHandle(h);
  data.resize(used);
  return data;
}

struct InputFile::Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  int64_t size = 0;
  std::string path;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

InputFile::~InputFile() { CloseHandle(handle_->h); }

Result<std::unique_ptr<InputFile>> InputFile::open(const std::string& path) {
  HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return systemError("open", path, GetLastError());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    return systemError("open", path, err);
  }
  auto handle = std::make_unique<Handle>();
  handle->h = h;
  handle->size = size.QuadPart;
  handle->path = path;
  return std::unique_ptr<InputFile>(new InputFile(std::move(handle)));
}

Result<size_t> InputFile::read(MutableByteView into) {
  const DWORD chunk = into.size() > 0x4000000 ? 0x4000000 : static_cast<DWORD>(into.size());
  DWORD got = 0;
  if (!ReadFile(handle_->h, into.data(), chunk, &got, nullptr)) {
    return systemError("read", handle_->path, GetLastError());
  }
  return static_cast<size_t>(got);
}

Error InputFile::seek(int64_t offset) {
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

Error removeFile(const std::string& path) {
  if (DeleteFileW(systemPath(path).c_str())) return Error();
  return systemError("remove", path, GetLastError());
}

Error removeEmptyFolder(const std::string& path) {
  if (RemoveDirectoryW(systemPath(path).c_str())) return Error();
  return systemError("remove", path, GetLastError());
}

Error renamePath(const std::string& from, const std::string& to) {
  if (MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return Error();
  }
  return Error("rename " + from + " " + to + ": " + systemText(GetLastError()));
}

struct OutputFile::Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  std::string path;
};

OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

OutputFile::~OutputFile() {
  if (handle_->h != INVALID_HANDLE_VALUE) CloseHandle(handle_->h);
}

Result<std::unique_ptr<OutputFile>> OutputFile::create(const std::string& path) {
  HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return systemError("open", path, GetLastError());
  auto handle = std::make_unique<Handle>();
  handle->h = h;
  handle->path = path;
  return std::unique_ptr<OutputFile>(new OutputFile(std::move(handle)));
}

WriteResult OutputFile::write(ByteView data) {
  if (handle_->h == INVALID_HANDLE_VALUE) {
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
  if (handle_->h == INVALID_HANDLE_VALUE) return Error();
  HANDLE h = handle_->h;
  handle_->h = INVALID_HANDLE_VALUE;
  if (!CloseHandle(h)) return systemError("close", handle_->path, GetLastError());
  return Error();
}

}  // namespace corvane
