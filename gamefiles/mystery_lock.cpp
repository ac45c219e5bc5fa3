// The mystery lock.
//
// A mystery is the set of files accuse.dat, wea.dat, sus.dat, weapon.dat,
// suspect.dat and count.dat, together with the notebooks, positions and
// teams in players.dat and TEAMS.DAT. A new mystery replaces all of them in
// one commit (file_set.cpp), and no visit may see part of the old mystery
// and part of the new one, nor write anything of the old mystery into the
// new one. The whole-file locks of locked_file.cpp keep each file whole but
// say nothing about several files together, so one more lock stands over
// them all: an OFD lock on the file .sleuther.lock in the game directory
// (hidden, never a case-blind match for a data file, never replaced).
//
//   Every file operation of a visit holds it shared for the operation, and
//   looks there, under it, whether the mystery it plays still stands
//   (game/file_retry.h). No commit can come between that look and the
//   operation's writes.
//   A commit (restart, nightly, the win's two lines) holds it alone, from
//   before it takes its files until its last rename is done. A program that
//   finds a commit journal while it holds the lock knows that the committer
//   is gone (it would still hold the lock) and finishes the commit.
//
// Holders come and go all the time on a busy BBS and OFD locks are never
// waited for, so a committer that only tried now and then might never find
// the lock free. The lock file therefore has two bytes: byte 0 is a gate,
// byte 1 the lock itself. A shared holder takes both bytes shared and lets go
// of the gate at once; a committer first takes the gate alone, which turns
// every new holder away (Busy, the Error 70 prompt for a caller), and then
// waits for the current holders, whose operations are short, to let go of
// byte 1. Waiting for them is bounded; a committer that runs out of time
// lets go of everything before it tries again.
//
// The lock file is made by whichever program needs it first; made by root,
// it is given to the owner of the game directory, so that the BBS user can
// still take it alone.
#include "gamefiles/mystery_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"

namespace gamefiles {

namespace {

constexpr int kGate = 0;
constexpr int kHold = 1;
constexpr int kDrainStepMs = 5;

// Sets (or with F_UNLCK clears) a lock on `count` bytes from `start`.
bool SetRange(int fd, short type, off_t start, off_t count) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = count;
  lock.l_pid = 0;
  return sys::SetLock(fd, &lock) == 0;
}

bool IsRefusal(int error) { return error == EAGAIN || error == EACCES; }

void RealSleep(int milliseconds) {
  struct timespec pause {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

template <typename Number>
bool ParseNumber(std::string_view& text, Number& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

}  // namespace

bool Waiter::Pause(int ms) {
  if (waited_ >= wait_.waitMs) return false;
  if (ms > wait_.waitMs - waited_) ms = wait_.waitMs - waited_;
  if (wait_.sleep) {
    wait_.sleep(ms);
  } else {
    RealSleep(ms);
  }
  waited_ += ms;
  return true;
}

std::string MysteryId::Text() const {
  return std::to_string(device) + " " + std::to_string(inode) + " " + std::to_string(seconds) + " " +
         std::to_string(nanoseconds);
}

bool MysteryId::Parse(std::string_view text, MysteryId& out) {
  MysteryId id;
  if (!ParseNumber(text, id.device) || !ParseNumber(text, id.inode) || !ParseNumber(text, id.seconds) ||
      !ParseNumber(text, id.nanoseconds)) {
    return false;
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty()) return false;
  id.known = true;
  out = id;
  return true;
}

Status ReadMysteryId(MysteryId& out) {
  out = MysteryId{};
  std::string path = ResolveName("accuse.dat");
  struct stat st {};
  if (sys::Stat(path, &st) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return Status::Failed(path, ErrorText(errno));
  }
  out.known = true;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  out.nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return Status::Ok();
}

MysteryLock::~MysteryLock() { Release(); }

void MysteryLock::Release() {
  if (fd_ >= 0) sys::Close(fd_);
  fd_ = -1;
}

Status MysteryLock::OpenLockFile(bool forWriting) {
  Release();
  // Never a link: the lock file is made, chowned and locked where it stands.
  const int common = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
  int fd = sys::Open(kMysteryLockFile, O_RDWR | O_CREAT | common, 0666);
  // Someone else's file that this user may only read: enough to share it.
  if (fd < 0 && errno == EACCES && !forWriting) fd = sys::Open(kMysteryLockFile, O_RDONLY | common);
  if (fd < 0) return Status::Failed(kMysteryLockFile, ErrorText(errno));
  struct stat st {};
  if (sys::Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    sys::Close(fd);
    return Status::Failed(kMysteryLockFile, "not a regular file");
  }
  if (st.st_uid == 0 && ::geteuid() == 0) {
    struct stat dir {};
    if (sys::Stat(".", &dir) == 0 && dir.st_uid != 0) sys::Fchown(fd, dir.st_uid, dir.st_gid);
  }
  fd_ = fd;
  return Status::Ok();
}

Status MysteryLock::TryShared() {
  Status status = OpenLockFile(false);
  if (!status.ok()) return status;
  if (!SetRange(fd_, F_RDLCK, kGate, 2)) {
    int error = errno;
    Release();
    if (IsRefusal(error)) return Status::Busy(kMysteryLockFile);
    return Status::Failed(kMysteryLockFile, ErrorText(error));
  }
  SetRange(fd_, F_UNLCK, kGate, 1);
  return Status::Ok();
}

Status MysteryLock::TryExclusive(Waiter& waiter, int drainMs) {
  Status status = OpenLockFile(true);
  if (!status.ok()) return status;
  if (!SetRange(fd_, F_WRLCK, kGate, 1)) {
    int error = errno;
    Release();
    if (IsRefusal(error)) return Status::Busy(kMysteryLockFile);
    return Status::Failed(kMysteryLockFile, ErrorText(error));
  }
  for (int drained = 0;; drained += kDrainStepMs) {
    if (SetRange(fd_, F_WRLCK, kHold, 1)) return Status::Ok();
    int error = errno;
    if (!IsRefusal(error)) {
      Release();
      return Status::Failed(kMysteryLockFile, ErrorText(error));
    }
    if (drained >= drainMs || !waiter.Pause(kDrainStepMs)) break;
  }
  Release();
  return Status::Busy(kMysteryLockFile);
}

}  // namespace gamefiles
