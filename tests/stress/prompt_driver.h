// A caller at the built sleuther for the end-to-end tests: starts a visit
// on a pseudo-terminal line (optionally with a local console on a second
// one), types keys, and answers the start-up's pauses (C) and chance
// questions (N) until the screen ends in a given text.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/stress/caller_line.h"
#include "tests/stress/screen_text.h"

namespace stress {

// The sysop's terminal: a pseudo-terminal whose slave the door opens as its
// local console.
class ConsolePty {
 public:
  ConsolePty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master_);
    ::unlockpt(master_);
    name_ = ::ptsname(master_);
    struct winsize size = {25, 80, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Held open so the console never sees a hang-up of its own.
    slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~ConsolePty() {
    ::close(master_);
    ::close(slave_);
  }
  ConsolePty(const ConsolePty&) = delete;
  ConsolePty& operator=(const ConsolePty&) = delete;
  const std::string& name() const { return name_; }
  void Drain() {
    char chunk[4096];
    while (::read(master_, chunk, sizeof chunk) > 0) {
    }
  }
  // ALT plus a key: ESC and the key in one write, well within the escape
  // delay.
  bool Alt(char key) {
    char bytes[2] = {27, key};
    return ::write(master_, bytes, 2) == 2;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_;
};

struct Step {
  std::string send;     // typed first (empty: nothing)
  std::string until;    // then the screen must end in this ...
  std::string context;  // ... having shown this since the key ("" = anything)
};

using Clock = std::chrono::steady_clock;

class PromptDriver {
 public:
  // A DORINFO1.DEF for `caller` ("First Last") is written into `dir`, the
  // game directory, and sleuther started there; its standard error goes to
  // sleuther.stderr there. `sideDir`, when given, takes the drop file and
  // the standard error instead (a game directory on a full disk).
  PromptDriver(const std::string& dir, const std::string& caller, bool console = false,
               const std::string& sideDir = "") {
    const std::string side = sideDir.empty() ? dir : sideDir;
    std::size_t blank = caller.find(' ');
    std::string drop = side + "/DORINFO1.DEF";
    WriteAll(drop, "Test BBS\r\nSy\r\nSop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n" + caller.substr(0, blank) +
                       "\r\n" + caller.substr(blank + 1) + "\r\nHere\r\n1\r\n100\r\n180\r\n-1\r\n");
    std::vector<std::string> args = {drop};
    if (console) args = {"--console", console_.name(), drop};
    started_ = line_.Start(std::string(SLEUTHER_BUILD_DIR) + "/sleuther", args, dir, side + "/sleuther.stderr",
                           error_);
  }
  ~PromptDriver() {
    if (!reaped_) {
      line_.Kill();
      ::waitpid(line_.pid(), nullptr, 0);
    }
  }
  PromptDriver(const PromptDriver&) = delete;
  PromptDriver& operator=(const PromptDriver&) = delete;

  bool started() const { return started_; }
  const std::string& error() const { return error_; }
  ConsolePty& console() { return console_; }
  pid_t pid() const { return line_.pid(); }

  // Types the step's keys, then answers pauses and chance questions until
  // the screen ends in the step's text. false (and error()) when it never
  // does.
  bool Run(const Step& step, int timeoutMs = 20000) {
    const std::size_t start = raw_.size();
    typedAt_ = start;
    std::size_t mark = start;
    if (!step.send.empty()) line_.Send(step.send);
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
      Read(20);
      std::string screen = PlainText(std::string_view(raw_).substr(mark));
      std::string_view tail = TrimmedTail(screen);
      if (EndsWith(tail, step.until) &&
          (step.context.empty() ||
           PlainText(std::string_view(raw_).substr(start)).find(step.context) != std::string::npos)) {
        return true;
      }
      const char* answer = nullptr;
      if (EndsWith(tail, "Press C") || EndsWith(tail, "Press {C} to {C}ontinue.")) answer = "C";
      if (EndsWith(tail, "[Y/N]")) answer = "N";
      if (answer) {
        mark = raw_.size();
        line_.Send(answer);
      }
    }
    std::string shown = PlainText(raw_.substr(raw_.size() > 800 ? raw_.size() - 800 : 0));
    error_ = "never came to \"" + step.until + "\"; the screen ends:\n" + shown;
    return false;
  }

  // Answers pauses and chance questions as Run does, and each prompt of
  // `replies` (the screen ending in .first) with .second, until the program
  // ends, for at most `seconds`; false when it is still running then.
  bool AnswerUntilEnd(double seconds, int& status,
                      const std::vector<std::pair<std::string, std::string>>& replies = {}) {
    std::size_t mark = raw_.size();
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
      if (Ended(status)) return true;
      Read(20);
      const std::string screen = PlainText(std::string_view(raw_).substr(mark));
      std::string_view tail = TrimmedTail(screen);
      std::string answer;
      if (EndsWith(tail, "Press C") || EndsWith(tail, "Press {C} to {C}ontinue.")) answer = "C";
      if (EndsWith(tail, "[Y/N]")) answer = "N";
      for (const auto& [prompt, reply] : replies) {
        if (EndsWith(tail, prompt)) answer = reply;
      }
      if (!answer.empty()) {
        mark = raw_.size();
        line_.Send(answer);
      }
    }
    return Ended(status);
  }

  // Everything the caller's screen has shown, as text.
  std::string Screen() const { return PlainText(raw_); }
  // The bytes the caller received, codes and all.
  const std::string& Raw() const { return raw_; }

  // Types without waiting for anything.
  void Type(std::string_view keys) {
    typedAt_ = raw_.size();
    line_.Send(keys);
  }

  // Waits until the caller's screen shows `text` after the last keys typed.
  bool Shows(const std::string& text, int timeoutMs = 10000) {
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
      if (PlainText(std::string_view(raw_).substr(typedAt_)).find(text) != std::string::npos) return true;
      Read(5);
    }
    return false;
  }

  // True once the program has ended; its wait status in `status`.
  bool Ended(int& status) {
    if (reaped_) {
      status = status_;
      return true;
    }
    if (::waitpid(line_.pid(), &status_, WNOHANG) != line_.pid()) return false;
    reaped_ = true;
    line_.Drain(raw_);
    line_.Release();
    status = status_;
    return true;
  }

  // Waits for the end for at most `seconds`; false when still running.
  bool WaitEnd(double seconds, int& status) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
      console_.Drain();
      line_.Drain(raw_);
      if (Ended(status)) return true;
      ::usleep(1000);
    }
    return false;
  }

  void HangUp() { line_.HangUp(); }
  void Kill() {
    if (!reaped_) line_.Kill();
  }

 private:
  static void WriteAll(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, bytes.data(), bytes.size());
    (void)ignored;
    ::close(fd);
  }
  void Read(int ms) {
    if (line_.masterFd() < 0) return;
    struct pollfd p = {line_.masterFd(), POLLIN, 0};
    ::poll(&p, 1, ms);
    line_.Drain(raw_);
    console_.Drain();
  }

  ConsolePty console_;
  CallerLine line_;
  std::string raw_;
  std::size_t typedAt_ = 0;
  std::string error_;
  bool started_ = false;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace stress
