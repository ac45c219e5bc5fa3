// The sysop's shell (ALT-J): $SHELL, else /bin/sh, run interactively on the
// local terminal with the terminal's normal modes, waited for. The caller's
// bytes meanwhile wait in the line; a caller never reaches this.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <cstdlib>
#include <string>

#include "door/console.h"
#include "door/terminal_codes.h"
#include "door/terminal_modes.h"

namespace door {

void Console::RunShell(int cursorRow) {
  if (gone_) return;
  redrawDue_ = false;  // the shell's screen is its own
  Emit(std::string(codes::kWholeScreenScrolls) + codes::CursorTo(cursorRow, 1));
  output_.Settle(kShellWaitMs);
  if (raw_) tcsetattr(in_, TCSANOW, &saved_);

  const char* env = std::getenv("SHELL");
  std::string shell = (env && *env) ? env : "/bin/sh";

  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  pid_t pid = fork();
  if (pid == 0) {
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP}) signal(sig, SIG_DFL);
    if (in_ != 0) dup2(in_, 0);
    if (out_ != 1) dup2(out_, 1);
    dup2(out_, 2);
    execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    execl("/bin/sh", "sh", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);

  if (raw_) {
    struct termios again {};
    raw_ = EnterRawMode(in_, again);
  }
  Emit(codes::ScrollRegion(1, TextRows()));
  for (int r = options_.windowRows + 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) At(r, c).dirty = true;
  }
  statusPending_ = true;
}

}  // namespace door
