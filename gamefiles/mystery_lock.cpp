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
// A look at the journal and the identity file costs four calls, a round
// trip each on a shared mount, and a visit looks before every operation. So
// the first shared holder to look writes what it found into the lock file
// itself, "sleuther lock 1", "mystery " and the identity: the seal. A holder
// of the lock alone breaks the seal (dashes for the digits, on disk before
// it goes on) before it writes a journal or a file, so a seal that stands
// says that no commit has run since the identity it names was read, and a
// holder that finds its own mystery in the seal needs to look no further.
// A visit between operations may read the seal without the lock: a commit
// under way has broken it already, and one that starts after the read is
// after it. Every sealer writes the same bytes, so a read that meets a
// write sees the seal whole or garbled, never another identity.
//
// A visit opens the lock file once and keeps the descriptor: each operation
// only takes and lets go of the lock on it. That is sound because the lock
// file is never replaced or removed, so the descriptor always stands for
// the file every other program locks.
//
// The lock file is made by whichever program needs it first; made by root,
// it is given to the owner of the game directory, so that the BBS user can
// still take it alone.
//
// The identity of the mystery (.sleuther.mystery, "sleuther mystery 1" and
// 32 hexadecimal digits) is staged with accuse.dat in every new mystery's
// commit, so it changes exactly when the mystery does. It is read, not
// stat()ed: two clients of one network file system report different
// devices for the same file. A directory from before the identity file has
// none; the first program to look writes one beside it and links it into
// place, and link() refuses a name that exists, so when two machines look
// at once one identity wins and both read it. A kill between the write and
// the link leaves the temporary; the holders of the mystery lock alone and
// --check remove those of gone processes (file_set.cpp).
#include "gamefiles/mystery_lock.h"

#include <fcntl.h>
#include <sys/random.h>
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

bool IsRefusal(int error) { return error == EAGAIN || error == EACCES; }

void RealSleep(int milliseconds) {
  struct timespec pause {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

constexpr std::string_view kIdHeader = "sleuther mystery 1\n";
constexpr std::string_view kSealHeader = "sleuther lock 1\nmystery ";
constexpr std::size_t kIdDigits = 32;
constexpr std::size_t kLongestIdFile = 256;

bool ParseHex(std::string_view text, std::uint64_t& out) {
  if (text.size() != 16) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Hex(std::uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// The identity file's bytes; `error` is set when they cannot be read.
bool ReadIdBytes(const std::string& path, std::string& text, int& error) {
  // Read on every operation, so no stat: a FIFO or a directory in its place
  // fails the read (ESPIPE, EISDIR) without blocking, a device reads garbled.
  // Never a link: the directory's writer must not point it anywhere.
  int fd = sys::Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = errno;
    return false;
  }
  text.assign(kLongestIdFile, '\0');
  ssize_t got = sys::Pread(fd, text.data(), text.size(), 0);
  error = errno;
  sys::Close(fd);
  if (got < 0) return false;
  text.resize(static_cast<std::size_t>(got));
  return true;
}

// The identity file as it stands: Ok with `there` false when it is missing.
Status ReadIdFile(MysteryId& out, bool& there) {
  there = false;
  // Only the programs name it, always so: no case-blind search (a listing
  // of the directory, which costs round trips on a shared mount).
  const std::string path = kMysteryIdFile;
  std::string text;
  int error = 0;
  // Replaced by a new mystery's commit on another machine meanwhile: the
  // new file is read instead.
  for (int waited = 0; !ReadIdBytes(path, text, error);) {
    if (error == ENOENT) return Status::Ok();
    if (PauseIfReplaced(error, waited)) continue;
    return Status::Failed(path, ErrorText(error));
  }
  std::string_view body = text;
  if (body.substr(0, kIdHeader.size()) != kIdHeader || body.size() != kIdHeader.size() + kIdDigits + 1 ||
      body.back() != '\n' || !MysteryId::Parse(body.substr(kIdHeader.size(), kIdDigits), out)) {
    return Status::Failed(path, "not an identity of a mystery (garbled)");
  }
  there = true;
  return Status::Ok();
}

// One attempt of GiveIdentity; `vanished` when the temporary was gone by
// the time it was to be linked.
Status GiveIdentityOnce(bool& vanished) {
  vanished = false;
  const std::string temp = std::string(kMysteryIdFile) + "." + std::to_string(::getpid()) + ".tmp";
  const std::string text = MysteryIdFileText(NewMysteryId());
  int fd = CreateOwnTemporary(temp, 0644);
  if (fd < 0) return Status::Failed(kMysteryIdFile, ErrorText(errno));
  bool written = sys::Pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
                 sys::Fsync(fd) == 0;
  int error = errno;
  if (written) GiveToDirectoryOwner(fd, temp);
  sys::Close(fd);
  if (!written) {
    sys::Unlink(temp);
    return Status::Failed(kMysteryIdFile, ErrorText(error));
  }
  int linked = sys::Link(temp, kMysteryIdFile);
  error = errno;
  if (linked != 0 && error == ENOENT) {
    vanished = true;
    return Status::Failed(kMysteryIdFile, ErrorText(error));
  }
  // A file system without hard links: the rename still puts a whole file
  // in place, though two first looks at the same instant could then differ.
  if (linked != 0 && error != EEXIST) linked = sys::Rename(temp, kMysteryIdFile);
  if (linked != 0 && error != EEXIST) error = errno;
  sys::Unlink(temp);
  if (linked != 0 && error != EEXIST) return Status::Failed(kMysteryIdFile, ErrorText(error));
  SyncDirectoryOf(kMysteryIdFile);
  return Status::Ok();
}

// Gives a directory that has a mystery its first identity. Whoever links
// first wins; the others find the name taken and read the winner's. A
// program on another machine may take a temporary of this one for a killed
// process's (its number is not alive there) and remove it: made again.
Status GiveIdentity() {
  bool vanished = false;
  Status status = GiveIdentityOnce(vanished);
  for (int attempt = 0; vanished && attempt < 3; ++attempt) status = GiveIdentityOnce(vanished);
  return status;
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

std::string MysteryId::Text() const { return Hex(high) + Hex(low); }

bool MysteryId::Parse(std::string_view text, MysteryId& out) {
  MysteryId id;
  if (text.size() != kIdDigits || !ParseHex(text.substr(0, 16), id.high) || !ParseHex(text.substr(16), id.low)) {
    return false;
  }
  // Upper-case digits would make a second spelling of one identity.
  for (char c : text) {
    if (c >= 'A' && c <= 'F') return false;
  }
  id.known = true;
  out = id;
  return true;
}

MysteryId NewMysteryId() {
  std::uint8_t bytes[16] = {};
  std::size_t have = 0;
  while (have < sizeof bytes) {
    ssize_t got = ::getrandom(bytes + have, sizeof bytes - have, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  MysteryId id;
  id.known = true;
  for (int i = 0; i < 8; ++i) {
    id.high = (id.high << 8) | bytes[i];
    id.low = (id.low << 8) | bytes[8 + i];
  }
  if (have < sizeof bytes) {
    // No kernel randomness: the moment and the process still tell one
    // mystery from the next.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    id.high ^= static_cast<std::uint64_t>(now.tv_sec) << 20 ^ static_cast<std::uint64_t>(::getpid());
    id.low ^= static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ULL;
  }
  return id;
}

std::string MysteryIdFileText(const MysteryId& id) { return std::string(kIdHeader) + id.Text() + "\n"; }

Status ReadMysteryId(MysteryId& out, bool* kept) {
  out = MysteryId{};
  bool there = false;
  if (kept) *kept = false;
  Status status = ReadIdFile(out, there);
  if (kept) *kept = status.ok() && there;
  if (!status.ok() || there) return status;
  std::string path = ResolveName("accuse.dat");
  struct stat st {};
  if (sys::Stat(path, &st) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return Status::Failed(path, ErrorText(errno));
  }
  status = GiveIdentity();
  if (status.ok()) status = ReadIdFile(out, there);
  if (kept) *kept = status.ok() && there;
  if (status.ok() && there) return status;
  // No identity can be written (a full disk, a directory this user may
  // only read): accuse.dat's inode and time stand in, which the clients of
  // one file system report alike, unlike its device. The visit then fails,
  // or not, where it writes, as it would have before.
  out = MysteryId{};
  out.known = true;
  out.high = static_cast<std::uint64_t>(st.st_ino);
  out.low = static_cast<std::uint64_t>(st.st_mtim.tv_sec) << 30 ^ static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  return Status::Ok();
}

MysteryLock::~MysteryLock() { Close(); }

void MysteryLock::Release() {
  // Unlocked, but the descriptor stays for the next operation: opening the
  // lock file again each time costs round trips on a shared mount.
  if (held_) sys::LockRange(fd_, F_UNLCK, kGate, 2);
  held_ = false;
}

void MysteryLock::Close() {
  held_ = false;
  if (fd_ >= 0) sys::Close(fd_);
  fd_ = -1;
  writable_ = false;
}

Status MysteryLock::OpenLockFile(bool forWriting) {
  Close();
  // Never a link: the lock file is made, chowned and locked where it stands.
  const int common = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
  int fd = sys::Open(kMysteryLockFile, O_RDWR | O_CREAT | common, 0666);
  bool writable = fd >= 0;
  // Someone else's file that this user may only read: enough to share it.
  if (fd < 0 && errno == EACCES && !forWriting) fd = sys::Open(kMysteryLockFile, O_RDONLY | common);
  if (fd < 0) return Status::Failed(kMysteryLockFile, ErrorText(errno));
  struct stat st {};
  if (sys::Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    sys::Close(fd);
    return Status::Failed(kMysteryLockFile, "not a regular file");
  }
  if (st.st_uid == 0) GiveToDirectoryOwner(fd, kMysteryLockFile);
  fd_ = fd;
  writable_ = writable;
  return Status::Ok();
}

Status MysteryLock::TryShared() {
  Release();
  // The descriptor of an earlier operation is used again. The lock file is
  // never replaced or removed, so it still names the file every other
  // program locks; should the file system have dropped it (ESTALE after a
  // server restart, say), it is opened afresh once.
  const bool reused = fd_ >= 0;
  if (!reused) {
    Status status = OpenLockFile(false);
    if (!status.ok()) return status;
  }
  if (!sys::LockRange(fd_, F_RDLCK, kGate, 2)) {
    int error = errno;
    if (IsRefusal(error)) return Status::Busy(kMysteryLockFile);
    Close();
    if (reused) return TryShared();
    return Status::Failed(kMysteryLockFile, ErrorText(error));
  }
  held_ = true;
  sys::LockRange(fd_, F_UNLCK, kGate, 1);
  return Status::Ok();
}

Status MysteryLock::TryExclusive(Waiter& waiter, int drainMs) {
  Release();
  if (!writable_) {
    Status status = OpenLockFile(true);
    if (!status.ok()) return status;
  }
  held_ = true;
  if (!sys::LockRange(fd_, F_WRLCK, kGate, 1)) {
    int error = errno;
    Release();
    if (IsRefusal(error)) return Status::Busy(kMysteryLockFile);
    return Status::Failed(kMysteryLockFile, ErrorText(error));
  }
  for (int drained = 0;; drained += kDrainStepMs) {
    if (sys::LockRange(fd_, F_WRLCK, kHold, 1)) {
      Status status = BreakSeal();
      if (!status.ok()) Release();
      return status;
    }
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

namespace {

std::string SealText(std::string_view digits) { return std::string(kSealHeader) + std::string(digits) + "\n"; }

// The seal's bytes as read: `sealed` set when they are a whole seal; false
// only when the read failed.
bool ReadSealBytes(int fd, MysteryId& sealed, bool& whole) {
  whole = false;
  char text[kSealHeader.size() + kIdDigits + 2];
  ssize_t got = sys::Pread(fd, text, sizeof text, 0);
  if (got < 0) return false;
  std::string_view body(text, static_cast<std::size_t>(got));
  whole = body.size() == kSealHeader.size() + kIdDigits + 1 && body.substr(0, kSealHeader.size()) == kSealHeader &&
          body.back() == '\n' && MysteryId::Parse(body.substr(kSealHeader.size(), kIdDigits), sealed);
  return true;
}

}  // namespace

bool MysteryLock::ReadSeal(MysteryId& sealed) const {
  bool whole = false;
  return fd_ >= 0 && ReadSealBytes(fd_, sealed, whole) && whole;
}

void MysteryLock::Seal(const MysteryId& id) {
  if (!held_ || !writable_ || !id.known) return;
  const std::string text = SealText(id.Text());
  if (sys::Pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
    sys::Ftruncate(fd_, static_cast<off_t>(text.size()));
  }
}

Status MysteryLock::BreakSeal() {
  MysteryId sealed;
  bool whole = false;
  if (!ReadSealBytes(fd_, sealed, whole)) return Status::Failed(kMysteryLockFile, ErrorText(errno));
  if (!whole) return Status::Ok();
  // In place, over bytes the file has: no room is needed, even on a full disk.
  const std::string text = SealText(std::string(kIdDigits, '-'));
  if (sys::Pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) || sys::Fsync(fd_) != 0) {
    return Status::Failed(kMysteryLockFile, ErrorText(errno));
  }
  return Status::Ok();
}

}  // namespace gamefiles
