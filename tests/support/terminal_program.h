// A built program on the slave side of a pseudo-terminal, as a sysop runs
// it by hand, and the reading of what it shows: the mirrored screen without
// the status row, and a caller's way to the menu.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.h"

namespace sleuther_test {

// A program on the slave side of a pseudo-terminal of 80 x 25, as if started
// by hand on the sysop's terminal.
class TerminalProgram {
 public:
  TerminalProgram(const std::string& dir, const std::string& program) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    ::grantpt(master_);
    ::unlockpt(master_);
    std::string slave = ::ptsname(master_);
    struct winsize size = {25, 80, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      int fd = ::open(slave.c_str(), O_RDWR);
      if (fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
      ::ioctl(fd, TIOCSCTTY, 0);
      ::dup2(fd, 0);
      ::dup2(fd, 1);
      int log = ::open("sleuther.stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log >= 0 ? log : fd, 2);
      ::setenv("TERM", "xterm", 0);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~TerminalProgram() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads for up to `ms`; true when anything arrived.
  bool Read(int ms) {
    struct pollfd p = {master_, POLLIN, 0};
    bool any = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      until - std::chrono::steady_clock::now())
                                      .count());
      if (::poll(&p, 1, left > 0 ? left : 0) <= 0) break;
      char chunk[4096];
      ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) {
        closed_ = true;
        break;
      }
      output_.append(chunk, static_cast<std::size_t>(got));
      any = true;
    }
    return any;
  }
  // Reads until the output is quiet for `quietMs`.
  void Settle(int quietMs) {
    while (!closed_ && Read(quietMs)) {
    }
  }
  void Send(const std::string& keys) {
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  const std::string& output() const { return output_; }
  std::size_t mark() const { return output_.size(); }
  bool Shows(const std::string& text, std::size_t from) const {
    return output_.find(text, from) != std::string::npos;
  }
  int Wait() {
    int status = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      Read(100);
      if (std::chrono::steady_clock::now() > until) return -1;
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  bool closed_ = false;
  std::string output_;
};

// The mirrored text without the status-row writes the door puts in between
// (each one framed by save-cursor and restore-cursor).
inline std::string Mirrored(const std::string& console) {
  std::string text;
  for (std::size_t at = 0; at < console.size();) {
    std::size_t save = console.find("\x1b" "7", at);
    if (save == std::string::npos) {
      text += console.substr(at);
      break;
    }
    text += console.substr(at, save - at);
    std::size_t restore = console.find("\x1b" "8", save);
    if (restore == std::string::npos) break;
    at = restore + 2;
  }
  return text;
}

// Answers whatever the game waits for (continue prompts with C; the random
// questions about suspects, peep-holes and passages with N) until the menu
// stands on the screen. A key goes out only while the game is quiet and not
// at the menu, so none of them is ever taken as a command.
inline bool UntilMenu(TerminalProgram& t, std::size_t from) {
  for (int round = 0; round < 20; ++round) {
    t.Settle(500);
    std::string screen = Mirrored(t.output().substr(from));
    if (screen.find(kMenuPrompt) != std::string::npos) return true;
    std::size_t question = screen.rfind("Y/N]");
    std::size_t pause = screen.rfind("ontinue.");
    bool yesNo = question != std::string::npos && (pause == std::string::npos || question > pause);
    from = t.mark();
    t.Send(yesNo ? "N" : "C");
  }
  return false;
}

}  // namespace sleuther_test
