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

}  // namespace gamefiles
