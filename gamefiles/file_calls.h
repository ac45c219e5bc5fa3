// The one seam between the data files and the operating system. Every call
// that touches a file goes through the table returned by FileCalls(), so a
// test can put its own function in a slot to inject EINTR, short writes,
// refused locks or failures. The wrappers below retry EINTR; nothing else
// in gamefiles/ does.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <string>

namespace gamefiles {

struct FileCallTable {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, std::size_t count, off_t offset);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*setLock)(int fd, struct flock* lock);    // fcntl F_OFD_SETLK
  int (*dupAbove)(int fd, int lowest);           // fcntl F_DUPFD_CLOEXEC
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*ftruncate)(int fd, off_t length);
  int (*fallocate)(int fd, int mode, off_t offset, off_t length);
  int (*lstat)(const char* path, struct stat* st);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  DIR* (*opendir)(const char* path);
  struct dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*link)(const char* from, const char* to);
  int (*nanosleep)(const struct timespec* pause, struct timespec* left);  // the reopen loop's pauses
  int (*syncFileRange)(int fd, off_t offset, off_t length, unsigned int flags);
};

// The live table; tests may change slots and must restore them.
FileCallTable& FileCalls();
// The table of the real system calls.
const FileCallTable& RealFileCalls();

// Wrappers over the live table; each retries a call that EINTR interrupted.
namespace sys {
// Never gives descriptors 0 to 2 (the caller may be on standard I/O).
int Open(const std::string& path, int flags, mode_t mode = 0666);
void Close(int fd);  // never retried: Linux frees the descriptor either way
ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset);
ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset);
int Fstat(int fd, struct stat* st);
int Stat(const std::string& path, struct stat* st);
int SetLock(int fd, struct flock* lock);
// An OFD lock of `type` (F_RDLCK, F_WRLCK, or F_UNLCK to let go) on `count`
// bytes from `start`, a count of 0 reaching to the end however the file
// grows; never waits. False (errno set) when refused or failed.
bool LockRange(int fd, short type, off_t start = 0, off_t count = 0);
int DupAbove(int fd, int lowest);
int Fsync(int fd);
// Starts writing a range of the file to the disk and returns at once (a
// later Fsync then has less to wait for); length 0 runs to the end. Only a
// head start: it promises nothing, and Fsync reports any failure.
void StartWriteback(int fd, off_t offset, off_t length);
int Fchmod(int fd, mode_t mode);
int Fchown(int fd, uid_t owner, gid_t group);
int Ftruncate(int fd, off_t length);
int Fallocate(int fd, int mode, off_t offset, off_t length);
int Lstat(const std::string& path, struct stat* st);
// The text of a symbolic link; false (errno set) when it cannot be read.
bool Readlink(const std::string& path, std::string& target);
int Rename(const std::string& from, const std::string& to);
int Unlink(const std::string& path);
DIR* OpenDir(const std::string& path);
struct dirent* ReadDir(DIR* dir);
void CloseDir(DIR* dir);
int Link(const std::string& from, const std::string& to);
// Sleeps the whole time, whatever signals come.
void SleepMs(int milliseconds);
}  // namespace sys

}  // namespace gamefiles
