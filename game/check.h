// `sleuther --check [DROPFILE]`: the sysop's look at what the drop file says
// and whether the game directory (the working directory) is ready for a
// visit. It talks to the sysop only: the caller's line is never opened,
// read or written.
#pragma once

#include <iosfwd>

#include "door/door.h"

namespace game {

// Writes the report to `out` and every problem, one line each, to `out` and
// `err`. Returns the exit status: 0 when nothing is wrong, 1 otherwise.
int RunCheck(const door::CommandLine& commandLine, std::ostream& out, std::ostream& err);

}  // namespace game
