/*
 * Carries the file system calls of the game files through a table of function pointers that can be
 * changed while the program runs. A wrapper in sys looks up its slot in the live table at the
 * moment of the call, so a replaced slot takes effect at once, even between two tries. Most
 * wrappers pass through Retry and hand back the raw result with errno as the call left it. Open,
 * Readlink and SleepMs add rules of their own.
 */
#include "gamefiles/file_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace gamefiles {

namespace {

// open and fcntl are variadic in C, so their addresses do not fit the table's fixed signatures;
// these functions give them one.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealSetLock(int fd, struct flock* lock) { return ::fcntl(fd, F_OFD_SETLK, lock); }
int RealDupAbove(int fd, int lowest) { return ::fcntl(fd, F_DUPFD_CLOEXEC, lowest); }
int RealSyncFileRange(int fd, off_t offset, off_t length, unsigned int flags) {
  return ::sync_file_range(fd, offset, length, flags);
}

// Filled by position, so the order must match the fields of FileCallTable. Neighbours such as stat
// and lstat share a signature, and a swap would still compile.
constexpr FileCallTable kReal = {
    RealOpen, ::close,  ::pread,  ::pwrite,  ::fstat,   ::stat,    RealSetLock, RealDupAbove,
    ::fsync,  ::fchmod, ::fchown, ::ftruncate, ::fallocate, ::lstat, ::readlink,
    ::rename, ::unlink, ::opendir, ::readdir, ::closedir, ::link, ::nanosleep, RealSyncFileRange,
};

// Runs call until it is not interrupted by a signal.
template <typename Call>
auto Retry(Call call) {
  // errno means something only after a result of -1, so it is read only then.
  for (;;) {
    auto result = call();
    if (result == -1 && errno == EINTR) continue;
    return result;
  }
}

}  // namespace

FileCallTable& FileCalls() {
  // A changeable copy made on first use; kReal stays constant, so a test can restore slots from
  // it.
  static FileCallTable table = kReal;
  return table;
}

const FileCallTable& RealFileCalls() { return kReal; }

namespace sys {

int Open(const std::string& path, int flags, mode_t mode) {
  int fd = Retry([&] { return FileCalls().open(path.c_str(), flags, mode); });
  // Never a data file on descriptors 0 to 2: the caller may be on standard
  // input and output, and a stray write must not reach the line.
  if (fd < 0 || fd > 2) return fd;
  // With standard input closed, open may return 0: the copy lands on 3 or above and 0 is closed
  // again. If the copy fails, moved is -1 and the saved errno says why, whatever Close does to it.
  int moved = DupAbove(fd, 3);
  int saved = errno;
  Close(fd);
  errno = saved;
  return moved;
}
void Close(int fd) {
  if (fd >= 0) FileCalls().close(fd);
}
ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) {
  return Retry([&] { return FileCalls().pread(fd, buffer, count, offset); });
}
ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  return Retry([&] { return FileCalls().pwrite(fd, buffer, count, offset); });
}
int Fstat(int fd, struct stat* st) {
  return Retry([&] { return FileCalls().fstat(fd, st); });
}
int Stat(const std::string& path, struct stat* st) {
  return Retry([&] { return FileCalls().stat(path.c_str(), st); });
}
int SetLock(int fd, struct flock* lock) {
  return Retry([&] { return FileCalls().setLock(fd, lock); });
}
bool LockRange(int fd, short type, off_t start, off_t count) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = count;
  lock.l_pid = 0;  // required for OFD locks
  return SetLock(fd, &lock) == 0;
}
int DupAbove(int fd, int lowest) {
  return Retry([&] { return FileCalls().dupAbove(fd, lowest); });
}
int Fsync(int fd) {
  return Retry([&] { return FileCalls().fsync(fd); });
}
void StartWriteback(int fd, off_t offset, off_t length) {
  Retry([&] { return FileCalls().syncFileRange(fd, offset, length, SYNC_FILE_RANGE_WRITE); });
}
int Fchmod(int fd, mode_t mode) {
  return Retry([&] { return FileCalls().fchmod(fd, mode); });
}
int Fchown(int fd, uid_t owner, gid_t group) {
  return Retry([&] { return FileCalls().fchown(fd, owner, group); });
}
int Ftruncate(int fd, off_t length) {
  return Retry([&] { return FileCalls().ftruncate(fd, length); });
}
int Fallocate(int fd, int mode, off_t offset, off_t length) {
  return Retry([&] { return FileCalls().fallocate(fd, mode, offset, length); });
}
int Lstat(const std::string& path, struct stat* st) {
  return Retry([&] { return FileCalls().lstat(path.c_str(), st); });
}
bool Readlink(const std::string& path, std::string& target) {
  char buffer[4096];
  ssize_t n = Retry([&] { return FileCalls().readlink(path.c_str(), buffer, sizeof buffer); });
  if (n < 0) return false;
  // readlink cuts a long target without an error, so a full buffer may hold only part of it; 4095
  // bytes is the longest accepted.
  if (static_cast<std::size_t>(n) == sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.assign(buffer, static_cast<std::size_t>(n));
  return true;
}
int Rename(const std::string& from, const std::string& to) {
  return Retry([&] { return FileCalls().rename(from.c_str(), to.c_str()); });
}
int Unlink(const std::string& path) {
  return Retry([&] { return FileCalls().unlink(path.c_str()); });
}
DIR* OpenDir(const std::string& path) {
  for (;;) {
    // Failure here is a null pointer, not -1, so Retry does not fit.
    DIR* dir = FileCalls().opendir(path.c_str());
    if (dir == nullptr && errno == EINTR) continue;
    return dir;
  }
}
struct dirent* ReadDir(DIR* dir) {
  return FileCalls().readdir(dir);
}
void CloseDir(DIR* dir) {
  if (dir != nullptr) FileCalls().closedir(dir);
}

int Link(const std::string& from, const std::string& to) {
  return Retry([&] { return FileCalls().link(from.c_str(), to.c_str()); });
}
void SleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  // 1500 becomes 1 second and 500000000 nanoseconds; nanosleep refuses a nanosecond part of a full
  // second.
  struct timespec pause {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // An interrupted sleep writes the time left back into pause, so the next round sleeps only the
  // rest.
  while (FileCalls().nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace sys

}  // namespace gamefiles
