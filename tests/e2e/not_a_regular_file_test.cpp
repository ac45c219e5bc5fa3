// A FIFO in the place of each file a visit opens: the built sleuther never
// blocks on it. A data file ends the visit with the file and the reason on
// standard error; a display file is reported and the visit goes on. A
// caller who hangs up meanwhile ends the visit as always.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/stress/prompt_driver.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

using stress::PromptDriver;

struct Case {
  const char* file;
  std::vector<stress::Step> before;  // up to where the file is opened
  const char* key;                   // the key that opens it ("" : the start-up does)
  bool endsTheVisit;
  const char* shown = "";            // else: shown meanwhile
};

const stress::Step kToMenu{"", "Please Choose a Key", ""};

std::vector<Case> Cases() {
  return {
      {"sleuther.cfg", {}, "", true},
      {"accuse.dat", {}, "", true},
      {"players.dat", {}, "", true},
      {"count.dat", {}, "", true},
      {"lastwin.dat", {}, "", true},
      {"wea.dat", {}, "", true},
      {"sus.dat", {}, "", true},
      {"MESSAGES.DAT", {}, "", true},
      {"fame.dat", {kToMenu}, "F", true},
      {"TEAMS.DAT", {kToMenu, {"C", "Please Choose a key", ""}}, "T", true},
      {"whotext.doc", {kToMenu}, "H", false, "Data file not found."},
      // The plain screen stands in.
      {"welcome.ans", {}, "", false, "The Test Mansion"},
  };
}

std::string ReadAll(const GameDir& dir, const std::string& name) {
  return dir.Exists(name) ? dir.Read(name) : std::string();
}

TEST(NotARegularFile, AFifoNeverHoldsTheVisit) {
  for (const Case& c : Cases()) {
    for (bool hangUp : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (hangUp ? ", the caller hangs up" : ""));
      GameDir dir;
      dir.Write("whotext.doc", "Who is who\r\n");
      ASSERT_EQ(::unlink(dir.File(c.file).c_str()) == 0 || !dir.Exists(c.file), true);
      ASSERT_EQ(::mkfifo(dir.File(c.file).c_str(), 0644), 0);
      PromptDriver visit(dir.path(), "Fifo Caller");
      ASSERT_TRUE(visit.started()) << visit.error();
      bool reached = true;
      for (const stress::Step& step : c.before) reached = reached && visit.Run(step);
      ASSERT_TRUE(reached) << visit.error();
      int status = 0;
      if (hangUp) {
        visit.Type(std::string(c.key) + (c.key[0] ? "" : "C"));
        visit.HangUp();
      } else if (c.endsTheVisit) {
        visit.Type(std::string(c.key) + (c.key[0] ? "" : "C"));
        ASSERT_TRUE(visit.AnswerUntilEnd(10, status)) << "still running: held by the FIFO";
      } else {
        // Reported as missing, and the visit goes on.
        ASSERT_TRUE(visit.Run({c.key, "Please Choose a Key", c.shown})) << visit.error();
        visit.HangUp();
      }
      ASSERT_TRUE(visit.WaitEnd(10, status)) << "still running: held by the FIFO";
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      std::string told = ReadAll(dir, "sleuther.stderr");
      if (!hangUp) {
        EXPECT_NE(told.find(std::string(c.file) + ": not a regular file"), std::string::npos) << told;
      }
      struct stat st {};
      ASSERT_EQ(::lstat(dir.File(c.file).c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it is";
    }
  }
}

// The drop file itself.
TEST(NotARegularFile, AFifoDropFileIsReportedAndTheDoorEnds) {
  GameDir dir;
  ASSERT_EQ(::mkfifo(dir.File("DOOR.SYS").c_str(), 0644), 0);
  std::string program = std::string(SLEUTHER_BUILD_DIR) + "/sleuther";
  std::string command = "cd '" + dir.path() + "' && timeout 10 '" + program +
                        "' DOOR.SYS </dev/null >/dev/null 2>err.txt; echo $? >status.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.Read("status.txt"), "0\n") << "ended by itself, not by the timeout";
  EXPECT_NE(dir.Read("err.txt").find("DOOR.SYS is not a regular file"), std::string::npos) << dir.Read("err.txt");
}

}  // namespace
}  // namespace sleuther_test
