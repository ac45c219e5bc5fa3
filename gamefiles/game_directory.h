// What the sysop's programs make sure of before they touch a data file: that
// the working directory is a game directory, and that files they write stay
// the BBS user's even when root runs them (root's crontab, sudo).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "gamefiles/status.h"

namespace gamefiles {

// The working directory as the sysop would type it ("." when unknown).
std::string WorkingDirectory();

// True when the working directory holds sleuther.cfg (any case) as a
// regular file: every game directory has one, written by sleuinst or
// sleuther-newgame, and a directory without it is not one.
bool IsGameDirectory();

// The one line for a program run outside a game directory.
std::string NotAGameDirectoryText();

// The one option, the same in every program, that lets root use a game
// directory it owns but others may write.
inline constexpr const char* kAllowSharedDirOption = "--allow-shared-dir";

// Empty in a game directory; otherwise the one line that says why not: no
// sleuther.cfg (NotAGameDirectoryText), or one that is no regular file.
std::string WhyNotAGameDirectory();

// Run by root in a directory that another user owns, the process takes on
// that user's identity (supplementary groups, group, user) for good, so that
// every file it opens, creates or replaces is the BBS user's business and
// nothing the BBS user plants there can act with root's rights. Run by root
// in a directory root owns that a group or others may write, it refuses
// (whoever may write there could steer root's writes) unless `allowShared`.
// Otherwise nothing changes. Failed when the switch or the use is refused.
Status ActAsGameDirectoryOwner(bool allowShared = false);

// The owner of the working directory (the game directory), or -1.
uid_t GameDirectoryOwner();

// Whether something owned by `owner` can only have been put there by root
// or by `user`: the owners trusted for a link to follow or a program to run.
bool OwnedByRootOr(uid_t owner, uid_t user);

// Whether a group or others may write the file or directory: whoever may
// could plant a link or a program for this user to follow or run (as sshd
// and cron judge).
bool OthersMayWrite(const struct stat& st);

}  // namespace gamefiles
