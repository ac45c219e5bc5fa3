// Which mount holds the game directory, told from /proc/self/mountinfo, for
// the file systems that statfs(2) reports only as "fuse".
#pragma once

#include <string>
#include <string_view>

namespace game {

// The type ("fuse.sshfs", "nfs4") of the mount of device major:minor in the
// text of a mountinfo file; empty when none is listed.
std::string MountType(std::string_view mountinfo, unsigned major, unsigned minor);

// A FUSE file system whose locks the kernel keeps on this machine (the
// client forwards no lock calls), so nodes on other machines are never kept
// apart through it.
bool LocksStayOnThisMachine(std::string_view type);

// This process's mountinfo text; empty when it cannot be read.
std::string ReadMountInfo();

}  // namespace game
