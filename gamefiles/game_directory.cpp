/*
 * Tells whether the working directory is a game directory, explains in one line when it is not,
 * and moves a root process onto the identity of the directory's owner. The checks keep no state
 * and look at the directory afresh on each call. ActAsGameDirectoryOwner changes the whole
 * process, so it belongs before the first data file is opened: a descriptor opened earlier keeps
 * the access it was granted.
 */
#include "gamefiles/game_directory.h"

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"

namespace gamefiles {

std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

bool IsGameDirectory() {
  struct stat st {};
  return sys::Stat(ResolveName("sleuther.cfg"), &st) == 0 && S_ISREG(st.st_mode);
}

std::string NotAGameDirectoryText() {
  return WorkingDirectory() +
         ": not a game directory (it holds no sleuther.cfg); run this in the game directory, "
         "or make one with sleuther-newgame DIR";
}

std::string WhyNotAGameDirectory() {
  if (IsGameDirectory()) return "";
  const std::string name = ResolveName("sleuther.cfg");
  struct stat st {};
  // IsGameDirectory has already said no, so a stat that succeeds here means the name exists as
  // something else, such as a directory.
  if (sys::Stat(name, &st) == 0) return WorkingDirectory() + "/" + name + ": not a regular file";
  return NotAGameDirectoryText();
}

uid_t GameDirectoryOwner() {
  struct stat st {};
  // As an unsigned type this is the largest uid, which no real user has.
  if (sys::Stat(".", &st) != 0) return static_cast<uid_t>(-1);
  return st.st_uid;
}

bool OwnedByRootOr(uid_t owner, uid_t user) { return owner == 0 || owner == user; }

// Either bit is enough: 0775 and 0757 count, 0755 does not.
bool OthersMayWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

Status ActAsGameDirectoryOwner(bool allowShared) {
  if (::geteuid() != 0) return Status::Ok();
  struct stat st {};
  if (sys::Stat(".", &st) != 0) return Status::Failed(".", std::strerror(errno));
  if (st.st_uid == 0) {
    if (!OthersMayWrite(st) || allowShared) return Status::Ok();
    char mode[8];
    // The mask drops the file type, so st_mode 040775 shows as "0775".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return Status::Failed(WorkingDirectory(),
                          std::string("root owns this game directory but others may write it (mode ") + mode +
                              "): root will not use it; give it to the BBS user, make it writable by root "
                              "alone, or pass " + kAllowSharedDirOption);
  }

  uid_t user = st.st_uid;
  gid_t group = st.st_gid;
  std::vector<char> buffer(16384);
  struct passwd entry {}, *found = nullptr;
  // A user without an entry also yields 0, with `found` left null. The strings in `entry` point
  // into `buffer`, which must outlive initgroups.
  bool named = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found;
  if (named) group = entry.pw_gid;
  // Supplementary groups first, while this process may still set them.
  int grouped = named ? ::initgroups(entry.pw_name, group) : ::setgroups(0, nullptr);
  // The group goes before the user, since setuid takes away the right to change groups.
  if (grouped != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
    return Status::Failed(".", std::string("cannot act as the owner of the game directory: ") +
                                   std::strerror(errno));
  }
  // Nothing of root may be left to take back.
  if (::setuid(0) == 0) return Status::Failed(".", "root's rights could not be given up");
  // A change of user hides /proc/self from the process itself, where the
  // new-mystery program is looked for beside this one; root is gone for
  // good, so the process may be the new user's own again.
  ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  return Status::Ok();
}

}  // namespace gamefiles
