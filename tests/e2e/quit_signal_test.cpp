// SIGQUIT (Ctrl-\ on a terminal, or a host's kill) ends the built sleuther
// as SIGTERM does: through the door's own end, which puts a carried weapon
// back into the mansion and gives both terminals back their modes; no core.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/catalogue.h"
#include "gamefiles/line_file.h"
#include "tests/stress/prompt_driver.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

constexpr const char* kName = "Quitting Caller";

struct termios ModesOf(const std::string& terminal) {
  struct termios modes {};
  int fd = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << terminal;
  ::tcgetattr(fd, &modes);
  ::close(fd);
  return modes;
}

TEST(QuitSignal, EndsTheCallLikeTerminationWithTheWeaponPutBack) {
  GameDir dir;
  // (2,3) holds the Soldering Iron in a fresh game directory.
  dir.AddPlayer(MakePlayer(kName, 2, 3, "01-01-1990"));
  stress::PromptDriver visit(dir.path(), kName, true);
  ASSERT_TRUE(visit.started()) << visit.error();
  struct termios console = ModesOf(visit.console().name());
  ASSERT_TRUE(console.c_lflag & ICANON) << "the sysop's terminal starts in its normal modes";
  ASSERT_TRUE(visit.Run({"", "Please Choose a Key", ""})) << visit.error();
  ASSERT_TRUE(visit.Run({"T", "Please Choose a Key", "is in your possession!"})) << visit.error();
  EXPECT_FALSE(ModesOf(visit.console().name()).c_lflag & ICANON) << "raw while the door runs";

  ASSERT_EQ(::kill(visit.pid(), SIGQUIT), 0);
  int status = 0;
  ASSERT_TRUE(visit.WaitEnd(10, status)) << "still running after SIGQUIT";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_FALSE(WIFSIGNALED(status) && WCOREDUMP(status)) << "it dumped core";
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string().rfind("core", 0), 0u) << entry.path();
  }

  struct termios after = ModesOf(visit.console().name());
  EXPECT_EQ(after.c_lflag, console.c_lflag);
  EXPECT_EQ(after.c_iflag, console.c_iflag);
  EXPECT_EQ(after.c_oflag, console.c_oflag);

  std::vector<std::string> cells = gamefiles::SplitItems(dir.Read("wea.dat"));
  ASSERT_EQ(cells.size(), 100u);
  std::multiset<std::string> weapons(cells.begin(), cells.end());
  for (std::string_view weapon : game::kWeaponNames) EXPECT_EQ(weapons.count(std::string(weapon)), 1u) << weapon;
  EXPECT_EQ(cells[0], "Soldering Iron") << "not put back in the first empty cell";
}

}  // namespace
}  // namespace sleuther_test
