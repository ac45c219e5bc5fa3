#include "game/mount_table.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace game {

namespace {

// FUSE clients of remote storage that forward no locks.
constexpr std::string_view kLocalLockTypes[] = {
    "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.gcsfuse", "fuse.goofys", "fuse.curlftpfs", "fuse.davfs",
};

}  // namespace

// A mountinfo line: "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw"; the
// device is the third field, the type the first after the lone "-".
std::string MountType(std::string_view mountinfo, unsigned major, unsigned minor) {
  const std::string device = std::to_string(major) + ":" + std::to_string(minor);
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, dev;
    if (!(fields >> id >> parent >> dev) || dev != device) continue;
    for (std::string field; fields >> field;) {
      if (field != "-") continue;
      std::string type;
      if (fields >> type) return type;
      break;
    }
  }
  return "";
}

bool LocksStayOnThisMachine(std::string_view type) {
  for (std::string_view t : kLocalLockTypes) {
    if (type == t) return true;
  }
  return false;
}

std::string ReadMountInfo() {
  std::ifstream in("/proc/self/mountinfo");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace game
