// What the sysop's programs make sure of before they touch a data file: that
// the working directory is a game directory, and that files they write stay
// the BBS user's even when root runs them (root's crontab, sudo).
#pragma once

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

// Empty in a game directory; otherwise the one line that says why not: no
// sleuther.cfg (NotAGameDirectoryText), or one that is no regular file.
std::string WhyNotAGameDirectory();

// Run by root in a directory that another user owns, the process takes on
// that user's identity (user, group, supplementary groups) so that every
// file it creates or replaces belongs to the BBS user as before. Otherwise
// nothing changes. Failed when the switch is refused.
Status ActAsGameDirectoryOwner();

}  // namespace gamefiles
