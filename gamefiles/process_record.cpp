/*
 * Lists, opens, locks and reads the small record files that processes keep in the working
 * directory. A caller takes a name from the list, opens it once, and then tries the lock and reads
 * on that same descriptor, which the caller must close.
 */
#include "gamefiles/process_record.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "gamefiles/file_calls.h"

namespace gamefiles {

std::vector<std::string> ProcessRecordNames(std::string_view prefix) {
  std::vector<std::string> names;
  if (DIR* listing = sys::OpenDir(".")) {
    while (struct dirent* entry = sys::ReadDir(listing)) {
      std::string_view name = entry->d_name;
      if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) names.emplace_back(name);
    }
    sys::CloseDir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int OpenProcessRecord(const std::string& path) {
  // A write lock needs a descriptor open for writing, hence O_RDWR; O_NONBLOCK keeps a FIFO from
  // stalling the open.
  int fd = sys::Open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st {};
  if (sys::Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    sys::Close(fd);
    return -1;
  }
  return fd;
}

bool TryWriteLockRecord(int fd) { return sys::LockRange(fd, F_WRLCK); }

bool ReadProcessRecord(int fd, std::string& text) {
  text.resize(kLongestProcessRecord);
  ssize_t got = sys::Pread(fd, text.data(), text.size(), 0);
  if (got < 0) return false;
  text.resize(static_cast<std::size_t>(got));
  return true;
}

}  // namespace gamefiles
