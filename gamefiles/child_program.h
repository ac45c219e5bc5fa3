// Starting the new-mystery program: found as "restart" or "restart.exe" in
// the working directory (any case) when only root or the running user owns
// it and no one else may write it or the directory, else beside the running
// program under its installed name "sleuther-restart" or its build name
// "restart"; run directly, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace gamefiles {

// Empty when no such program exists.
std::string FindRestartProgram();
// The running program's directory with a slash at its end; empty when it
// cannot be told.
std::string RunningProgramDirectory();

// How a child program ended.
struct ChildOutcome {
  int status = -1;     // exit status, 128 + signal, or -1 when it never ran
  std::string reason;  // why it never ran (status -1)
  std::string errors;  // what it wrote on standard error, the first kMaxErrorBytes
  static constexpr std::size_t kMaxErrorBytes = 4096;

  bool ok() const { return status == 0; }
  // One printable line for the sysop: how it ended and the first line it
  // wrote on standard error; empty when it ended with status 0.
  std::string Summary(const std::string& path) const;
};

// Runs the program with `arguments` in the working directory and waits.
// Its standard input and output are /dev/null (the caller's line is never
// the child's), its standard error is collected, and no other descriptor of
// this process reaches it. It runs in a session of its own with hang-ups
// ignored, so that a kill of this process or the end of the caller's
// session leaves it to finish.
ChildOutcome RunAndWait(const std::string& path, const std::vector<std::string>& arguments = {});
// Replaces this process with the program; returns only when exec failed.
void ExecInPlace(const std::string& path, const std::vector<std::string>& arguments = {});

}  // namespace gamefiles
