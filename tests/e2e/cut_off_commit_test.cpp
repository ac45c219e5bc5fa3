// A new mystery whose commit was cut off after its commit point (restart
// killed with some of its files renamed into place) is finished by
// whichever program next opens the game directory: a visit, nightly,
// restart or sleuther --check. Nobody ever plays the mixture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "gamefiles/file_calls.h"
#include "gamefiles/file_set.h"
#include "restart/restart.h"
#include "tests/e2e/one_mystery.h"
#include "tests/stress/prompt_driver.h"
#include "tests/support/fake_random.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

int gRenamesLeft = 0;
int RenameThenDie(const char* from, const char* to) {
  if (gRenamesLeft-- == 0) ::_exit(9);
  return gamefiles::RealFileCalls().rename(from, to);
}

// restart's commit in `dir`, killed once the journal and `renames` of its
// files are in place.
void RestartKilledInItsCommit(const GameDir& dir, int renames) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(1);
    gRenamesLeft = 1 + renames;  // the journal's own rename first
    gamefiles::FileCalls().rename = RenameThenDie;
    SequenceRandom random({0.31, 0.77, 0.05, 0.52, 0.93, 0.18});
    restart::NewMystery(random);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
}

int RunIn(const GameDir& dir, const char* program) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    int devnull = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) ::dup2(devnull, fd);
    std::string path = std::string(SLEUTHER_BUILD_DIR) + "/" + program;
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct NextProgram {
  const char* what;
  std::function<void(const GameDir&)> run;
};

TEST(CutOffCommit, TheNextProgramFinishesIt) {
  const NextProgram nexts[] = {
      {"sleuther --check", [](const GameDir& dir) { RunCheckIn(dir.path()); }},
      {"a visit",
       [](const GameDir& dir) {
         stress::PromptDriver visit(dir.path(), "Player 1");  // a returning player: no record added
         ASSERT_TRUE(visit.started()) << visit.error();
         ASSERT_TRUE(visit.Run({"", "Please Choose a Key", ""})) << visit.error();
         EXPECT_EQ(visit.Screen().find("A new mystery has begun"), std::string::npos)
             << "the visit never saw the old mystery";
         EXPECT_NE(visit.Screen().find("This is the 1st day"), std::string::npos);
       }},
      {"nightly", [](const GameDir& dir) { EXPECT_EQ(RunIn(dir, "nightly"), 0); }},
      {"restart", [](const GameDir& dir) { EXPECT_EQ(RunIn(dir, "restart"), 0); }},
  };
  for (const NextProgram& next : nexts) {
    for (int renames : {0, 3, 7}) {  // of the 8 files restart changes here
      SCOPED_TRACE(std::string(next.what) + " after " + std::to_string(renames) + " of the renames");
      GameDir dir;
      for (int n = 1; n <= 20; ++n) dir.AddPlayer(MakePlayer("Player " + std::to_string(n), 3, 3, "01-01-1990"));
      dir.Write("weapon.dat", "BFH\r\n");
      dir.Write("suspect.dat", "Diane Dec\r\n");
      const FileBytes old = ReadFiles(dir.path(), MysteryFileNames());
      RestartKilledInItsCommit(dir, renames);
      ASSERT_TRUE(dir.Exists(".sleuther.commit"));
      if (renames > 0) {
        ASSERT_NE(OneMystery(old, ReadFiles(dir.path(), MysteryFileNames())), "") << "a mixture, before";
      }
      next.run(dir);
      EXPECT_FALSE(dir.Exists(".sleuther.commit"));
      FileBytes now = ReadFiles(dir.path(), MysteryFileNames());
      if (now.at("count.dat") == " 2\r\n") now["count.dat"] = " 1\r\n";  // nightly's day on top
      EXPECT_EQ(OneMystery(old, now), "");
      EXPECT_NE(now, old) << "finished, not undone";
      EXPECT_EQ(ElevenWeapons(now.at("wea.dat")), "");
    }
  }
}

}  // namespace
}  // namespace sleuther_test
