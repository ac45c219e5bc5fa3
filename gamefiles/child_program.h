// Starting the new-mystery program: found as "restart" or "restart.exe" in
// the working directory (any case), else beside the running program; run
// directly, never through a shell.
#pragma once

#include <string>

namespace gamefiles {

// Empty when no such program exists.
std::string FindRestartProgram();
// Runs the program without arguments in the working directory and waits;
// returns its exit status, or -1 when it could not be started.
int RunAndWait(const std::string& path);
// Replaces this process with the program; returns only when exec failed.
void ExecInPlace(const std::string& path);

}  // namespace gamefiles
