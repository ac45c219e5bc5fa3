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
#include "tests/support/terminal_program.h"

namespace sleuther_test {
namespace {

namespace fs = std::filesystem;

// Runs the program with `dir` as its working directory and no arguments, and waits for it. The
// result is its exit status, 126 if the child could not enter the directory, 127 if the program
// could not be started, or -1 if a signal ended it.
int RunIn(const std::string& dir, const std::string& program) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // `_exit` ends the forked child at once, so it never returns into the test or runs the exit
    // handlers it inherited from the test process.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

  // The date is read before and after the visit, because a visit that runs past midnight may be
  // stamped with either day.
  std::string before = door::DateText(door::SystemClock().Now());
  TerminalProgram game(dir.path(), build + "/sleuther");
  ASSERT_TRUE(UntilMenu(game, 0)) << game.output();
  // Each mark is taken before its key is sent, so the next wait can't be satisfied by the menu
  // already on the screen.
  std::size_t mark = game.mark();
  game.Send("N");
  ASSERT_TRUE(UntilMenu(game, mark)) << game.output().substr(mark);
  mark = game.mark();
  game.Send("e");
  ASSERT_TRUE(UntilMenu(game, mark)) << game.output().substr(mark);
  EXPECT_TRUE(game.Shows("Moving East", mark));
  // Where the screen says the player stands now.
  std::string screen = Mirrored(game.output().substr(mark));
  // The last match counts: output since the mark may show more than one location, and the newest
  // is where the player stands.
  std::size_t shown = screen.rfind("Location (");
  ASSERT_NE(shown, std::string::npos);
  int vertical = 0, horizontal = 0;
  ASSERT_EQ(std::sscanf(screen.c_str() + shown, "Location (%d,%d)", &vertical, &horizontal), 2);
  EXPECT_EQ(vertical, 9);
  EXPECT_EQ(horizontal, 6);

  mark = game.mark();
  game.Send("Q");
  // The program must have ended before players.dat is read, since quitting is what saves the
  // record.
  EXPECT_EQ(game.Wait(), 0);
  EXPECT_TRUE(game.Shows("RETURNING TO BBS", mark));
  EXPECT_TRUE(game.Shows("Saving Data", mark));
  std::string after = door::DateText(door::SystemClock().Now());

  std::string bytes = dir.Read("players.dat");
  // Exactly one record is expected. This has to be an ASSERT, as the copy below indexes `bytes` up
  // to the full record size.
  ASSERT_EQ(bytes.size(), gamefiles::PlayerRecord::kSize) << dir.Read("sleuther.stderr");
  std::array<std::uint8_t, gamefiles::PlayerRecord::kSize> raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(bytes[i]);
  gamefiles::PlayerRecord saved = gamefiles::PlayerRecord::Decode(raw);
  EXPECT_EQ(gamefiles::Trimmed(saved.PlayerName), "Unknown");
  std::string date = gamefiles::Trimmed(saved.LastPlayDate);
  EXPECT_TRUE(date == before || date == after) << date;
  EXPECT_EQ(gamefiles::Trimmed(saved.LastMove), "East");
  // The saved position is checked against the one read off the screen, here (9,6), so display and
  // file must agree.
  EXPECT_EQ(saved.Vertical, vertical);
  EXPECT_EQ(saved.Horizontal, horizontal);
}

}  // namespace
}  // namespace sleuther_test
