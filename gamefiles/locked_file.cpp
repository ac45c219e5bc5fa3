// Locking design for the shared data files.
//
// Several nodes run the game on one directory of files, together with the
// nightly run and the new-mystery generator. Each operation opens its file,
// takes one whole-file lock without waiting, does its work and closes.
//
//   Sharing::SharedRead  opens read-only and takes a read lock (F_RDLCK):
//                        any number of readers together, every writer
//                        refused while one of them holds the file.
//   Sharing::Exclusive   opens read-write and takes a write lock (F_WRLCK):
//                        every other open of the file refused, reader or
//                        writer, in either order.
//
// The locks are open-file-description locks (F_OFD_SETLK), not the classic
// POSIX record locks (F_SETLK). A POSIX lock belongs to the process and is
// dropped as soon as the process closes ANY descriptor on the file, so a
// helper that opened the same file briefly (the check of a name, a second
// reader in the same process) would silently release the lock held by the
// operation around it; and two opens in one process never conflict, so a
// process could not keep its own operations apart. An OFD lock belongs to the
// open description: it lasts until that description is closed, and two
// descriptions conflict even inside one process.
//
// On a network file system another machine's rename can come between this
// machine's open and its lock or stat, and the client then answers ENOENT
// or ESTALE for the descriptor (or for a name whose cached handle is the
// old file's). That is the replaced-inode case below seen from afar, not a
// broken lock: the open is tried again after a short pause, for about ten
// seconds in all, and ends as Busy (Error 70) if the file is still being
// replaced by then.
//
// A lock is never waited for. A refusal (EAGAIN or EACCES from F_OFD_SETLK)
// comes back as Status::Busy, code 70; the game shows its network message
// and runs the whole operation again after the caller's key, and the
// stand-alone programs retry or stop with a report. Any other answer
// (ENOLCK from a network file system without its lock manager, EINVAL or
// ENOSYS where locks are not supported) is no other node's doing and will
// not pass on a retry: it is Failed, and says that the file system's locks
// do not work.
//
// Whole-file rewrites (Replace) write a temporary file beside the target,
// fsync it, rename it over the name and fsync the directory, so a crash at
// any instant leaves the old or the new content. The temporary file is
// write-locked before the rename, so the name is never unlocked while the
// writer holds it. The temporary takes the old file's owner, group and mode
// before it goes in (a replacement written by root's cron must stay the BBS
// user's to write), and a name that is a symbolic link is replaced at the
// link's target, so the link stays. A temporary left by a killed writer is
// recognised by its lock: a live writer holds it, so one whose lock can be
// taken belongs to a process that is gone, and the next replacement of that
// file removes it (under the file's exclusive lock, so no live writer of
// that file can be starting meanwhile). Because the rename swaps the inode behind the name, an
// opener may have opened the old inode just before the rename and locked it
// just after the writer let go of it; so after taking a lock, Open checks
// that the descriptor's inode is still the one the name points at, and if
// not it closes and opens again. A read-modify-write under an exclusive
// lock therefore never works on a stale inode.
//
// Data files are opened without blocking and refused unless they are regular
// files: a FIFO in a data file's place would otherwise hold the open for
// ever, whatever the caller does. O_NONBLOCK stays on the descriptor; it
// changes nothing for a regular file.
//
// On a shared mount every call is a round trip to the file server, so an
// open makes as few as it can: the name is opened under the spelling it
// was last found under (else in lower case, which always wins), without
// following links; only when that fails is the directory listed and the
// full case-blind lookup, with its judgement of links, made. The size seen
// under the lock serves the reads that follow.
//
// Data files are never left on descriptors 0 to 2: the caller may be on
// standard input and output, and a stray write must not reach the line.
#include "gamefiles/locked_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "gamefiles/file_calls.h"
#include "gamefiles/file_set.h"
#include "gamefiles/game_directory.h"

namespace gamefiles {

namespace {

// Attempts to find the name and inode in agreement before giving up as busy.
constexpr int kMaxReopens = 64;
// How long, in all, a file that another machine replaces under our calls is
// opened again, and the pause before each new open.
constexpr int kReplacedWaitMs = 10000;
constexpr int kReplacedStepMs = 20;
// Links followed before a name counts as a loop.
constexpr int kMaxLinks = 40;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return LowerAscii(c); });
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The spellings each name was last found under, for the rest of the
// process (one visit). Only a hint: the open itself checks it, and a name
// that no longer opens is looked up afresh.
struct RememberedName {
  std::string key;  // the name as asked for, its last component in lower case
  std::string path;
};

std::vector<RememberedName>& RememberedNames() {
  static std::vector<RememberedName> names;
  return names;
}

// "dir/" (with its slash) and the last component of a path.
std::pair<std::string, std::string> SplitPath(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

std::string DirectoryOf(const std::string& path) {
  auto [dir, base] = SplitPath(path);
  return dir.empty() ? std::string(".") : dir;
}

uid_t DirectoryOwner(const std::string& path) {
  struct stat dir {};
  if (sys::Stat(DirectoryOf(path), &dir) != 0) return static_cast<uid_t>(-1);
  return dir.st_uid;
}

bool TakeLock(int fd, Sharing sharing, int& error) {
  if (sys::LockRange(fd, sharing == Sharing::SharedRead ? F_RDLCK : F_WRLCK)) return true;
  error = errno;
  return false;
}

bool IsRefusal(int error) { return error == EAGAIN || error == EACCES; }

constexpr const char* kForeignLink =
    "a symbolic link that is not the game directory owner's, or leads to a file that is not: not followed";
constexpr const char* kNoLinkHere = "a symbolic link, where this file is never one: not followed";

bool IsLink(const std::string& path) {
  struct stat st {};
  return sys::Lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool NameExists(const std::string& path) {
  struct stat st {};
  return sys::Stat(path, &st) == 0;
}

// Only "held by another" is a refusal; anything else is a failing file
// system, never the retried Error 70.
Status LockFailed(const std::string& path, int error) {
  return Status::Failed(path, "the lock call failed (" + ErrorText(error) + "): this file system's locks do not work");
}

// True when the name still points at the inode `open` (the descriptor's own
// stat; a descriptor never changes inode); `named` is what the name shows.
bool NameStillNames(const struct stat& open, const std::string& path, struct stat& named) {
  if (sys::Stat(path, &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The open of a name without a look at the directory: under the spelling it
// was last found under, else in lower case (which wins whenever it is
// there). Only a plain file is opened so (never through a link); `path` is
// the spelling tried, errno tells why it failed.
int OpenKnownSpelling(std::string_view name, int flags, std::string& path) {
  auto [dir, base] = SplitPath(name);
  path = dir + LowerAscii(base);
  for (const RememberedName& r : RememberedNames()) {
    if (r.key == path) path = r.path;
  }
  return sys::Open(path, flags | O_NOFOLLOW, 0666);
}

void RememberName(std::string_view name, const std::string& path) {
  auto [dir, base] = SplitPath(name);
  const std::string key = dir + LowerAscii(base);
  for (RememberedName& r : RememberedNames()) {
    if (r.key == key) {
      r.path = path;
      return;
    }
  }
  RememberedNames().push_back({key, path});
}

void FsyncDirectory(const std::string& path) {
  int dir = sys::Open(DirectoryOf(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  sys::Fsync(dir);
  sys::Close(dir);
}


bool IsTemporaryOf(std::string_view candidate, std::string_view base) {
  const std::string_view suffix = ".tmp";
  if (candidate.size() < base.size() + 2 + 1 + suffix.size()) return false;
  if (candidate[0] != '.' || candidate.substr(1, base.size()) != base) return false;
  if (candidate[1 + base.size()] != '.') return false;
  if (candidate.substr(candidate.size() - suffix.size()) != suffix) return false;
  std::string_view digits = candidate.substr(base.size() + 2, candidate.size() - base.size() - 2 - suffix.size());
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Opens a temporary without blocking and takes its lock: true when it is a
// regular file that nobody holds, with fd left open (the caller closes it).
bool TakeGoneTemporary(const std::string& path, int& fd) {
  fd = sys::Open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  int error = 0;
  if (sys::Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TakeLock(fd, Sharing::Exclusive, error)) {
    sys::Close(fd);
    fd = -1;
    return false;
  }
  return true;
}

// Runs `gone` on each temporary of `target` left by a process that is
// gone, while this process holds its lock.
void ForEachGoneTemporary(const std::string& target, const std::function<void(const std::string&)>& gone) {
  auto [dir, base] = SplitPath(target);
  DIR* listing = sys::OpenDir(dir.empty() ? std::string(".") : dir);
  if (!listing) return;
  std::vector<std::string> found;
  while (struct dirent* entry = sys::ReadDir(listing)) {
    if (IsTemporaryOf(entry->d_name, base)) found.push_back(dir + entry->d_name);
  }
  sys::CloseDir(listing);
  for (const std::string& path : found) {
    int fd = -1;
    if (!TakeGoneTemporary(path, fd)) continue;
    gone(path);
    sys::Close(fd);
  }
}

// Removes what StaleTemporaries finds; the caller holds the target's
// exclusive lock. A commit cut off in the middle still needs its staged
// files, so nothing goes while one is pending.
//
// Once per target in a process is enough: a left-over temporary harms
// nothing while it waits, and each listing of the directory costs several
// round trips on a shared mount.
void RemoveStaleTemporaries(const std::string& target) {
  static std::vector<std::string> swept;
  if (std::find(swept.begin(), swept.end(), target) != swept.end()) return;
  if (CommitPending()) return;
  swept.push_back(target);
  ForEachGoneTemporary(target, [](const std::string& path) { sys::Unlink(path); });
}

// The owner, group and mode of the old file (as its open found them) on the
// new one. Without root the owner cannot change, but the group may (when
// the user is in it).
void CopyOwnership(const struct stat& old, int to) {
  if (!S_ISREG(old.st_mode)) return;  // not known: the temporary keeps its own
  if (sys::Fchown(to, old.st_uid, old.st_gid) != 0) sys::Fchown(to, static_cast<uid_t>(-1), old.st_gid);
  // After the owner: a change of owner clears the set-id bits.
  sys::Fchmod(to, old.st_mode & 07777);
}

// A new temporary for `target`, write-locked; `mode` is its first mode.
Status StartTemporary(const std::string& target, mode_t mode, int& fd, std::string& temp) {
  auto [dir, base] = SplitPath(target);
  // Hidden, and never a case-blind match for any data file name.
  temp = dir + "." + base + "." + std::to_string(::getpid()) + ".tmp";
  fd = CreateOwnTemporary(temp, mode);
  if (fd < 0) return Status::Failed(target, ErrorText(errno));
  int error = 0;
  if (!TakeLock(fd, Sharing::Exclusive, error)) {
    sys::Close(fd);
    sys::Unlink(temp);
    fd = -1;
    return LockFailed(target, error);
  }
  return Status::Ok();
}

}  // namespace

void GiveToDirectoryOwner(int fd, const std::string& path) {
  if (::geteuid() != 0) return;
  struct stat dir {};
  if (sys::Stat(DirectoryOf(path), &dir) != 0 || dir.st_uid == 0) return;
  sys::Fchown(fd, dir.st_uid, dir.st_gid);
}

Status WriteWhole(int fd, std::uint64_t offset, const std::uint8_t* data, std::size_t size,
                  const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t wrote = sys::Pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (wrote < 0) return Status::Failed(path, ErrorText(errno));
    if (wrote == 0) return Status::Failed(path, "nothing could be written");
    done += static_cast<std::size_t>(wrote);
  }
  return Status::Ok();
}

int CreateOwnTemporary(const std::string& path, mode_t mode) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  int fd = sys::Open(path, kFlags, mode);
  if (fd < 0 && errno == EEXIST) {
    sys::Unlink(path);
    fd = sys::Open(path, kFlags, mode);
  }
  return fd;
}

bool IsTemporaryName(std::string_view name, std::string_view base) { return IsTemporaryOf(name, base); }

std::string ErrorText(int error) {
  // Said the same way wherever it happens, for the sysop to find.
  if (error == ENOSPC) return "no space left on device";
  return std::strerror(error);
}

std::string ResolveName(std::string_view name) {
  auto [dir, base] = SplitPath(name);
  std::string lower = LowerAscii(base);
  // Every spelling must land on one file even when the directory holds two
  // names that differ only in case: the lower-case one wins, else the first
  // in byte order.
  std::string best;
  if (DIR* listing = sys::OpenDir(dir.empty() ? std::string(".") : dir)) {
    while (struct dirent* entry = sys::ReadDir(listing)) {
      std::string_view candidate = entry->d_name;
      if (!SameIgnoringCase(candidate, base)) continue;
      if (candidate == lower) {
        best = lower;
        break;
      }
      if (best.empty() || candidate < best) best = std::string(candidate);
    }
    sys::CloseDir(listing);
  }
  return dir + (best.empty() ? lower : best);
}

Status FollowLinks(const std::string& path, std::string& target) {
  target = path;
  uid_t owner = static_cast<uid_t>(-1);
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st {};
    if (sys::Lstat(target, &st) != 0) {
      if (errno == ENOENT) return Status::Ok();  // a link to a file still to be made
      return Status::Failed(path, ErrorText(errno));
    }
    if (!S_ISLNK(st.st_mode)) return Status::Ok();
    if (hop == 0) owner = DirectoryOwner(path);
    // The kernel's protected_symlinks rule, made strict: a link that
    // someone else could have planted is not followed, whoever runs this.
    if (!OwnedByRootOr(st.st_uid, owner)) return Status::Failed(path, kForeignLink);
    std::string link;
    if (!sys::Readlink(target, link)) return Status::Failed(path, ErrorText(errno));
    if (link.empty()) return Status::Failed(path, "an empty symbolic link");
    target = link[0] == '/' ? link : SplitPath(target).first + link;
  }
  return Status::Failed(path, ErrorText(ELOOP));
}

std::vector<std::string> StaleTemporaries(const std::string& target) {
  std::vector<std::string> stale;
  ForEachGoneTemporary(target, [&](const std::string& path) { stale.push_back(path); });
  return stale;
}

LockedFile::~LockedFile() { Close(); }

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      sharing_(other.sharing_),
      path_(std::move(other.path_)),
      sizeSeen_(other.sizeSeen_),
      seen_(other.seen_),
      viaLink_(other.viaLink_) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    sharing_ = other.sharing_;
    path_ = std::move(other.path_);
    sizeSeen_ = other.sizeSeen_;
    seen_ = other.seen_;
    viaLink_ = other.viaLink_;
  }
  return *this;
}

bool PauseIfReplaced(int error, int& waitedMs) {
  if ((error != ENOENT && error != ESTALE) || waitedMs >= kReplacedWaitMs) return false;
  sys::SleepMs(kReplacedStepMs);
  waitedMs += kReplacedStepMs;
  return true;
}

Status LockedFile::Open(std::string_view name, Sharing sharing, bool create, LockedFile& out, Links links) {
  out.Close();
  int flags = (sharing == Sharing::SharedRead ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int replacedMs = 0;
  bool lookUp = false;  // the known spelling did not open: the full lookup from here on
  for (int attempt = 0; attempt < kMaxReopens;) {
    std::string path;
    bool viaLink = false, made = false;
    int fd = -1;
    std::string found;  // the name as the directory's listing has it
    if (!lookUp) {
      fd = OpenKnownSpelling(name, flags, path);
      int error = errno;
      if (fd < 0 && error == ENOENT) {
        // Missing under that spelling: the directory tells whether another
        // one is there. If not, the failure below stands as it is.
        found = ResolveName(name);
        if (create || found != path) lookUp = true;
      } else if (fd < 0 && error != ESTALE) {
        lookUp = true;  // a link (ELOOP), or a failure the full open reports
      }
      errno = error;
    }
    if (lookUp && fd < 0) {
      path = found.empty() ? ResolveName(name) : found;
      // A link is followed only when its owner is trusted (FollowLinks) and
      // what it leads to is the directory owner's file; a name that is no
      // link is opened so that it cannot become one meanwhile.
      viaLink = IsLink(path);
      if (viaLink && links == Links::Never) return Status::Failed(path, kNoLinkHere);
      if (viaLink) {
        std::string ignored;
        Status trusted = FollowLinks(path, ignored);
        if (!trusted.ok()) return trusted;
      }
      const int follow = viaLink ? 0 : O_NOFOLLOW;
      fd = sys::Open(path, flags | follow, 0666);
      if (fd < 0 && errno == ENOENT && create) {
        fd = sys::Open(path, flags | follow | O_CREAT, 0666);
        made = fd >= 0;
      }
      if (fd < 0 && errno == ELOOP && !viaLink) continue;  // became a link: judge it again
    }
    if (fd < 0) {
      int error = errno;
      // ENOENT for a name that is there: replaced between the look and the
      // open. A file that is simply missing fails at once.
      if (error == ESTALE || (error == ENOENT && NameExists(path))) {
        if (PauseIfReplaced(error, replacedMs)) continue;
        return Status::Busy(path);
      }
      return Status::Failed(path, ErrorText(error));
    }
    struct stat st {};
    if (sys::Fstat(fd, &st) != 0) {
      int error = errno;
      sys::Close(fd);
      if (PauseIfReplaced(error, replacedMs)) continue;
      if (error == ESTALE || error == ENOENT) return Status::Busy(path);
      return Status::Failed(path, ErrorText(error));
    }
    if (!S_ISREG(st.st_mode)) {
      sys::Close(fd);
      return Status::Failed(path, "not a regular file");
    }
    if (viaLink && !made && st.st_uid != DirectoryOwner(path)) {
      sys::Close(fd);
      return Status::Failed(path, kForeignLink);
    }
    int error = 0;
    if (!TakeLock(fd, sharing, error)) {
      sys::Close(fd);
      if (IsRefusal(error)) return Status::Busy(path);
      if (PauseIfReplaced(error, replacedMs)) continue;
      // Still replaced after the whole wait: another machine's doing.
      if (error == ESTALE || error == ENOENT) return Status::Busy(path);
      return LockFailed(path, error);
    }
    struct stat named {};
    if (NameStillNames(st, path, named)) {
      // Empty and root's: made just now by this process.
      if (made && st.st_size == 0 && st.st_uid == 0) GiveToDirectoryOwner(fd, path);
      if (!viaLink) RememberName(name, path);
      out.fd_ = fd;
      out.sharing_ = sharing;
      out.path_ = std::move(path);
      // Seen under the lock, so nobody else changes it while we hold it.
      out.sizeSeen_ = static_cast<std::uint64_t>(named.st_size);
      out.seen_ = named;
      out.viaLink_ = viaLink;
      return Status::Ok();
    }
    // Replaced (or removed) between our open and our lock: start again on
    // whatever the name points at now.
    sys::Close(fd);
    ++attempt;
  }
  return Status::Busy(std::string(name));
}

Status LockedFile::Size(std::uint64_t& size) const {
  struct stat st {};
  if (sys::Fstat(fd_, &st) != 0) return Status::Failed(path_, ErrorText(errno));
  size = static_cast<std::uint64_t>(st.st_size);
  return Status::Ok();
}

Status LockedFile::ReadAll(std::string& content) const {
  content.clear();
  // Read straight into room for the whole file (a full note file is ten
  // megabytes) as its size was under the lock, going on past that size
  // should the file have grown. A short read at or past that size is the
  // end: no second read to hear it, which is a round trip on a shared mount.
  std::size_t room = static_cast<std::size_t>(sizeSeen_) + 1;
  content.resize(room);
  std::size_t have = 0;
  for (;;) {
    if (have == content.size()) content.resize(content.size() * 2);
    const std::size_t asked = content.size() - have;
    ssize_t got = sys::Pread(fd_, content.data() + have, asked, static_cast<off_t>(have));
    if (got < 0) {
      content.clear();
      return Status::Failed(path_, ErrorText(errno));
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < asked && have >= sizeSeen_) break;
  }
  content.resize(have);
  return Status::Ok();
}

Status LockedFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer,
                          std::size_t& got) const {
  got = 0;
  while (got < buffer.size()) {
    ssize_t n = sys::Pread(fd_, buffer.data() + got, buffer.size() - got,
                           static_cast<off_t>(offset + got));
    if (n < 0) return Status::Failed(path_, ErrorText(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

Status LockedFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> buffer) {
  if (sharing_ != Sharing::Exclusive) return Status::Failed(path_, "not opened for writing");
  Status status = WriteWhole(fd_, offset, buffer.data(), buffer.size(), path_);
  sizeSeen_ = std::max<std::uint64_t>(sizeSeen_, offset + buffer.size());
  return status;
}

Status LockedFile::Replace(std::string_view content) {
  Replacement replacement;
  Status status = BeginReplace(replacement);
  if (!status.ok()) return status;
  status = replacement.Append(content);
  if (!status.ok()) return status;
  return replacement.Commit();
}

Status LockedFile::BeginReplace(Replacement& out) {
  out.Abandon();
  if (fd_ < 0 || sharing_ != Sharing::Exclusive) {
    return Status::Failed(path_, "not opened for writing");
  }
  // A name opened without following links is the file itself. Should it
  // have become a link since, the rename replaces the link, never what it
  // points at.
  std::string target = path_;
  Status status = viaLink_ ? FollowLinks(path_, target) : Status::Ok();
  if (!status.ok()) return status;
  RemoveStaleTemporaries(target);
  int fd = -1;
  std::string temp;
  // Private until it carries the old file's owner and mode.
  status = StartTemporary(target, 0600, fd, temp);
  if (!status.ok()) return status;
  CopyOwnership(seen_, fd);
  out.owner_ = this;
  out.fd_ = fd;
  out.temp_ = std::move(temp);
  out.target_ = std::move(target);
  out.size_ = 0;
  out.submitted_ = 0;
  return Status::Ok();
}

Status Replacement::BeginNew(std::string_view name, Replacement& out) {
  out.Abandon();
  std::string target;
  Status status = FollowLinks(ResolveName(name), target);
  if (!status.ok()) return status;
  RemoveStaleTemporaries(target);
  int fd = -1;
  std::string temp;
  status = StartTemporary(target, 0666, fd, temp);
  if (!status.ok()) return status;
  GiveToDirectoryOwner(fd, target);
  out.owner_ = nullptr;
  out.fd_ = fd;
  out.temp_ = std::move(temp);
  out.target_ = std::move(target);
  out.size_ = 0;
  out.submitted_ = 0;
  return Status::Ok();
}

Replacement::~Replacement() { Abandon(); }

void Replacement::Abandon() {
  if (fd_ >= 0) {
    sys::Close(fd_);
    sys::Unlink(temp_);
  }
  fd_ = -1;
  owner_ = nullptr;
}

Status Replacement::Append(std::string_view bytes) {
  if (fd_ < 0) return Status::Failed("", "no replacement begun");
  Status wrote = WriteWhole(fd_, size_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                            target_);
  if (!wrote.ok()) {
    Abandon();
    return wrote;
  }
  size_ += bytes.size();
  // A large file goes to the disk while the rest is still being made, so
  // the sync at the end finds most of it written.
  constexpr std::uint64_t kWritebackStep = 1 << 20;
  if (size_ - submitted_ >= kWritebackStep) StartWriteback();
  return Status::Ok();
}

void Replacement::StartWriteback() {
  if (fd_ < 0 || size_ == submitted_) return;
  sys::StartWriteback(fd_, static_cast<off_t>(submitted_), static_cast<off_t>(size_ - submitted_));
  submitted_ = size_;
}

Status Replacement::Seal() {
  if (fd_ < 0) return Status::Failed("", "no replacement begun");
  if (sys::Fsync(fd_) != 0) {
    Status failed = Status::Failed(target_, ErrorText(errno));
    Abandon();
    return failed;
  }
  return Status::Ok();
}

void Replacement::Detach() {
  if (fd_ >= 0) sys::Close(fd_);
  fd_ = -1;
  owner_ = nullptr;
}

void Replacement::Adopt() {
  if (owner_) {
    if (owner_->fd_ < 0) {
      // A file made by the commit: the LockedFile now holds it.
      owner_->path_ = target_;
      owner_->sharing_ = Sharing::Exclusive;
      owner_->viaLink_ = false;
      // For the owner and mode a later replacement copies.
      if (sys::Fstat(fd_, &owner_->seen_) != 0) owner_->seen_.st_mode = 0;
    }
    sys::Close(owner_->fd_);
    owner_->fd_ = fd_;
    owner_->sizeSeen_ = size_;
  } else {
    sys::Close(fd_);
  }
  fd_ = -1;
  owner_ = nullptr;
}

Status Replacement::Commit() {
  Status status = Seal();
  if (!status.ok()) return status;
  if (sys::Rename(temp_, target_) != 0) {
    Status failed = Status::Failed(target_, ErrorText(errno));
    Abandon();
    return failed;
  }
  FsyncDirectory(target_);
  Adopt();
  return Status::Ok();
}

Status LockedFile::Sync() {
  if (sys::Fsync(fd_) != 0) return Status::Failed(path_, ErrorText(errno));
  return Status::Ok();
}

void LockedFile::Close() {
  if (fd_ >= 0) sys::Close(fd_);
  fd_ = -1;
}

void SyncDirectoryOf(const std::string& path) { FsyncDirectory(path); }

}  // namespace gamefiles
