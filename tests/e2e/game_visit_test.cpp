// The built programs together: restart makes a game directory from nothing
// (beside the shipped display and help files and a configuration), then the
// sysop plays a local visit of sleuther on a terminal, walks, quits, and the
// record is in players.dat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "door/clock.h"
#include "gamefiles/records.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

namespace fs = std::filesystem;

int RunIn(const std::string& dir, const std::string& program) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
std::string Mirrored(const std::string& console) {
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
bool UntilMenu(TerminalProgram& t, std::size_t from) {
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

TEST(GameVisitEndToEnd, RestartThenALocalVisitThatWalksAndQuits) {
  const std::string build = SLEUTHER_BUILD_DIR;
  TempDir dir;
  fs::path data = fs::path(SLEUTHER_SOURCE_DIR) / "data";
  for (const char* name : {"welcome.ans", "welcome.asc", "whotext.doc", "helptwo.txt", "setup.dat"}) {
    if (fs::exists(data / name)) fs::copy_file(data / name, fs::path(dir.path()) / name);
  }
  dir.Write("sleuther.cfg", "Test\r\nSysop\r\n\r\n60\r\n");
  ASSERT_EQ(RunIn(dir.path(), build + "/restart"), 0);
  for (const char* name : {"accuse.dat", "wea.dat", "sus.dat", "count.dat", "lastwin.dat",
                           "fame.dat", "players.dat"}) {
    EXPECT_TRUE(dir.Exists(name)) << name;
  }

  std::string before = door::DateText(door::SystemClock().Now());
  TerminalProgram game(dir.path(), build + "/sleuther");
  ASSERT_TRUE(UntilMenu(game, 0)) << game.output();
  std::size_t mark = game.mark();
  game.Send("N");
  ASSERT_TRUE(UntilMenu(game, mark)) << game.output().substr(mark);
  mark = game.mark();
  game.Send("e");
  ASSERT_TRUE(UntilMenu(game, mark)) << game.output().substr(mark);
  EXPECT_TRUE(game.Shows("Moving East", mark));
  // Where the screen says the player stands now.
  std::string screen = Mirrored(game.output().substr(mark));
  std::size_t shown = screen.rfind("Location (");
  ASSERT_NE(shown, std::string::npos);
  int vertical = 0, horizontal = 0;
  ASSERT_EQ(std::sscanf(screen.c_str() + shown, "Location (%d,%d)", &vertical, &horizontal), 2);
  EXPECT_EQ(vertical, 9);
  EXPECT_EQ(horizontal, 6);

  mark = game.mark();
  game.Send("Q");
  EXPECT_EQ(game.Wait(), 0);
  EXPECT_TRUE(game.Shows("RETURNING TO BBS", mark));
  EXPECT_TRUE(game.Shows("Saving Data", mark));
  std::string after = door::DateText(door::SystemClock().Now());

  std::string bytes = dir.Read("players.dat");
  ASSERT_EQ(bytes.size(), gamefiles::PlayerRecord::kSize) << dir.Read("sleuther.stderr");
  std::array<std::uint8_t, gamefiles::PlayerRecord::kSize> raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(bytes[i]);
  gamefiles::PlayerRecord saved = gamefiles::PlayerRecord::Decode(raw);
  EXPECT_EQ(gamefiles::Trimmed(saved.PlayerName), "Unknown");
  std::string date = gamefiles::Trimmed(saved.LastPlayDate);
  EXPECT_TRUE(date == before || date == after) << date;
  EXPECT_EQ(gamefiles::Trimmed(saved.LastMove), "East");
  EXPECT_EQ(saved.Vertical, vertical);
  EXPECT_EQ(saved.Horizontal, horizontal);
}

}  // namespace
}  // namespace sleuther_test
