// Display and help files are named in DOS fashion ("welcome.ANS"); on a
// file system that tells case apart, the name is matched without regard to
// case in its directory.
#pragma once

#include <string>

namespace door {

// The path of an existing file whose name matches `path` without regard to
// case (the path itself when it exists as written); empty when none does.
std::string FindCaseBlind(const std::string& path);

}  // namespace door
