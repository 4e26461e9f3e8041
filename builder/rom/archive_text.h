// How libarchive's names become the builder's UTF-8 text, which each system
// does its own way.
#pragma once

#include <string>

struct archive_entry;

namespace corvane {

/// The name of `entry` as UTF-8 where libarchive can give it so, as the
/// archive holds its bytes otherwise; empty when it has none.
std::string entryName(archive_entry* entry);

/// While one lives, libarchive on this thread turns the names it reads into
/// text the builder can take as UTF-8: on POSIX systems its multibyte text
/// follows the thread's locale, which is made UTF-8 for the time (in the
/// "C" locale a name in UTF-16, as 7z and RAR 5 keep them, would lose every
/// letter beyond ASCII); Windows keeps such names in UTF-16 and converts
/// them itself.
class archiveTextScope {
 public:
  archiveTextScope();
  ~archiveTextScope();
  archiveTextScope(const archiveTextScope&) = delete;
  archiveTextScope& operator=(const archiveTextScope&) = delete;

 private:
  void* previous_ = nullptr;
  void* own_ = nullptr;
};

}  // namespace corvane
