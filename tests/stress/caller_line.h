// One visit's process: the built sleuther on the slave side of a fresh
// pseudo-terminal (its caller line), the test on the master side.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace stress {

class CallerLine {
 public:
  // Starts `program` with `args` in `workDir`, the caller line on
  // "--line <slave>", standard input and output on /dev/null and standard
  // error appended to `errorLog`. false (and `error`) when it cannot start.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& workDir, const std::string& errorLog, std::string& error);
  ~CallerLine();

  int masterFd() const { return master_; }
  pid_t pid() const { return pid_; }
  // Appends what has arrived to `out`; false once the line is closed.
  bool Drain(std::string& out);
  bool Send(std::string_view bytes);
  // The caller hangs up: the master side closes, which the door sees as
  // carrier loss.
  void HangUp();
  bool hungUp() const { return master_ < 0; }
  // Ends the process at once (a hung or runaway visit).
  void Kill();
  // Closes what is left once the process has been reaped.
  void Release();

 private:
  int master_ = -1;
  int slave_ = -1;  // held so that the master never sees a hang-up of its own
  pid_t pid_ = -1;
};

}  // namespace stress
