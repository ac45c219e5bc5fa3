/*
 * Tries a path as written, then scans its directory, spelled as given, for a regular file whose
 * name matches without regard to case.
 */
#include "door/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <strings.h>

namespace door {

std::string FindCaseBlind(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  std::size_t slash = path.rfind('/');
  // For "/a.ans" the slash is at 0; keeping one character gives "/" instead of an empty directory
  // name.
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return "";
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
    std::string candidate = slash == std::string::npos ? std::string(e->d_name) : dir + "/" + e->d_name;
    if (dir == "/" && slash != std::string::npos) candidate = std::string("/") + e->d_name;
    // A directory of that name is passed over; among several matching files, readdir's order
    // decides.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      found = candidate;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace door
