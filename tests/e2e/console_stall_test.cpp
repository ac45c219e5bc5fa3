// The built sleuther with the sysop's console on a terminal that nobody
// reads (a frozen session, a terminal held by XOFF): the caller pages
// through ten help screens and hangs up, and the visit goes as it goes
// without a console, ending within a second or so of the hang-up; a start
// that fails tells the sysop and ends as promptly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/stress/caller_line.h"
#include "tests/stress/screen_text.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

using Steady = std::chrono::steady_clock;
// Far above what the door takes; the bounds only tell a visit that stalls
// from one that does not.
constexpr int kStepSeconds = 10;
constexpr double kEndBoundSeconds = 5.0;

// A pseudo-terminal whose master side is held open and never read.
struct StalledTerminal {
  StalledTerminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
    name = ::ptsname(master);
    struct winsize size = {25, 80, 0, 0};
    ::ioctl(master, TIOCSWINSZ, &size);
  }
  ~StalledTerminal() {
    ::close(master);
    if (slave >= 0) ::close(slave);
  }
  // Fills what the terminal holds, so that the next write finds no room.
  void Fill() {
    slave = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct termios raw {};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    std::string block(1024, 'x');
    while (::write(slave, block.data(), block.size()) > 0) {
    }
  }
  int master = -1, slave = -1;
  std::string name;
};

class Visit {
 public:
  Visit(const GameDir& dir, const std::string& console) {
    std::string drop = dir.File("DORINFO1.DEF");
    dir.Write("DORINFO1.DEF",
              "Test BBS\r\nSy\r\nSop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nStalled\r\nConsole\r\nHere\r\n1\r\n100\r\n"
              "180\r\n-1\r\n");
    started_ = line_.Start(std::string(SLEUTHER_BUILD_DIR) + "/sleuther", {"--console", console, drop}, dir.path(),
                           dir.File("sleuther.stderr"), error_);
  }
  ~Visit() {
    if (!reaped_) {
      line_.Kill();
      ::waitpid(line_.pid(), nullptr, 0);
    }
  }
  bool started() const { return started_; }
  const std::string& error() const { return error_; }

  // Types `keys`, then answers the start-up's pauses and questions until the
  // screen ends in `until`.
  ::testing::AssertionResult Step(std::string_view keys, std::string_view until) {
    std::size_t mark = raw_.size();
    line_.Send(keys);
    auto deadline = Steady::now() + std::chrono::seconds(kStepSeconds);
    while (Steady::now() < deadline) {
      line_.Drain(raw_);
      std::string screen = stress::PlainText(std::string_view(raw_).substr(mark));
      std::string_view tail = stress::TrimmedTail(screen);
      if (stress::EndsWith(tail, until)) return ::testing::AssertionSuccess();
      const char* answer = nullptr;
      if (stress::EndsWith(tail, "Press C") || stress::EndsWith(tail, "Press {C} to {C}ontinue.")) answer = "C";
      if (stress::EndsWith(tail, "[Y/N]")) answer = "N";
      if (answer) {
        mark = raw_.size();
        line_.Send(answer);
      }
      ::usleep(2000);
    }
    return ::testing::AssertionFailure() << "never came to \"" << until << "\" within " << kStepSeconds
                                         << " s; the screen ends:\n"
                                         << stress::PlainText(raw_.substr(raw_.size() > 600 ? raw_.size() - 600 : 0));
  }

  void HangUp() { line_.HangUp(); }
  bool WaitEnd(double seconds, int& status) {
    auto until = Steady::now() + std::chrono::duration<double>(seconds);
    while (Steady::now() < until) {
      if (::waitpid(line_.pid(), &status, WNOHANG) == line_.pid()) {
        reaped_ = true;
        line_.Release();
        return true;
      }
      ::usleep(1000);
    }
    return false;
  }

 private:
  stress::CallerLine line_;
  std::string raw_, error_;
  bool started_ = false, reaped_ = false;
};

TEST(ConsoleStall, TenHelpPagesAndAHangUpGoAsWithoutAConsole) {
  GameDir dir;
  // Screens of colour text: more than the stalled terminal and what the
  // console may keep waiting for it hold together.
  std::string help;
  for (int n = 1; n <= 60; ++n) {
    help += "Help line " + std::to_string(n);
    for (int k = 0; k < 10; ++k) help += " \x1b[1;3" + std::to_string(k % 8) + "m\xdb\xb2\xb1\xb0\x1b[0m";
    help += "\r\n";
  }
  dir.Write("whotext.doc", help);
  StalledTerminal console;
  Visit visit(dir, console.name);
  ASSERT_TRUE(visit.started()) << visit.error();
  ASSERT_TRUE(visit.Step("", "Please Choose a Key"));
  auto pagesStart = Steady::now();
  for (int page = 1; page <= 10; ++page) {
    SCOPED_TRACE("help page " + std::to_string(page));
    ASSERT_TRUE(visit.Step("H", "More Y/N ?"));
    ASSERT_TRUE(visit.Step("\r", "More Y/N ?"));
    ASSERT_TRUE(visit.Step("\r", "Press {C} to {C}ontinue."));
    ASSERT_TRUE(visit.Step("C", "Please Choose a Key"));
  }
  double pages = std::chrono::duration<double>(Steady::now() - pagesStart).count();

  auto hungUp = Steady::now();
  visit.HangUp();
  int status = 0;
  ASSERT_TRUE(visit.WaitEnd(kEndBoundSeconds, status))
      << "still running " << kEndBoundSeconds << " s after the hang-up";
  double end = std::chrono::duration<double>(Steady::now() - hungUp).count();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::printf("[ ten help pages %.2f s, ended %.2f s after the hang-up ]\n", pages, end);
}

TEST(ConsoleStall, AFailedStartTellsTheSysopAndEndsAtOnce) {
  GameDir dir;
  StalledTerminal console;
  console.Fill();
  stress::CallerLine line;
  std::string error;
  ASSERT_TRUE(line.Start(std::string(SLEUTHER_BUILD_DIR) + "/sleuther",
                         {"--console", console.name, dir.File("no-such-DOOR.SYS")}, dir.path(),
                         dir.File("sleuther.stderr"), error))
      << error;
  auto started = Steady::now();
  int status = 0;
  bool ended = false;
  while (!ended && Steady::now() < started + std::chrono::duration<double>(kEndBoundSeconds)) {
    ended = ::waitpid(line.pid(), &status, WNOHANG) == line.pid();
    if (!ended) ::usleep(1000);
  }
  if (!ended) {
    line.Kill();
    ::waitpid(line.pid(), nullptr, 0);
  }
  line.Release();
  ASSERT_TRUE(ended) << "still running " << kEndBoundSeconds << " s after its start";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_NE(dir.Read("sleuther.stderr").find("no-such-DOOR.SYS"), std::string::npos) << dir.Read("sleuther.stderr");
}

}  // namespace
}  // namespace sleuther_test
