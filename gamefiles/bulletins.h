// Bulletins for the BBS: the Hall of Fame and the last winner, written after
// each win and each nightly run as hall-of-fame.ans (ANSI), hall-of-fame.txt
// (plain) and hall-of-fame.json into a directory the sysop names, each file
// replaced atomically.
#pragma once

#include <string>

#include "gamefiles/status.h"

namespace gamefiles {

// Reads fame.dat and lastwin.dat of the working directory.
Status WriteBulletins(const std::string& directory);

// Whether WriteBulletins could write into `directory` now, changing nothing:
// the directory takes new files, and each bulletin already there can be
// opened for writing and replaced. For a run that must know before it
// changes anything.
Status CheckBulletins(const std::string& directory);

}  // namespace gamefiles
