// The built nightly as a sysop runs it: options, exit status, error lines,
// and the restart program found in the game directory and waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/gamefiles/work_dir.h"

namespace {

using sleuther_test::WorkDir;

struct Ran {
  int exit = -1;
  std::string out, err;
};

// Runs the built nightly in the working directory with these arguments.
Ran RunNightly(const std::string& args) {
  std::string command = std::string(SLEUTHER_BUILD_DIR) + "/nightly " + args + " >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  Ran ran;
  ran.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.out = WorkDir::Get("out.txt");
  ran.err = WorkDir::Get("err.txt");
  ::unlink("out.txt");
  ::unlink("err.txt");
  return ran;
}

void PutConfiguration() { WorkDir::Put("sleuther.cfg", "Test\r\nSysop\r\n\r\n60\r\n"); }

void PutAlwaysHittingMystery() {
  PutConfiguration();
  WorkDir::Put("count.dat", " 12\r\n");
  WorkDir::Put("accuse.dat", "BFH\r\nDiane Dec\r\nPantry\r\n");
  std::string weapons, suspects;
  for (int i = 0; i < 11; ++i) {
    weapons += "BFH\r\n";
    suspects += "Diane Dec\r\n";
  }
  WorkDir::Put("weapon.dat", weapons);
  WorkDir::Put("suspect.dat", suspects);
  WorkDir::Put("fame.dat", "");
}

TEST(NightlyProgram, HelpVersionAndUnknownOptions) {
  WorkDir dir;
  Ran help = RunNightly("--help");
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("--bulletins DIR"), std::string::npos);
  Ran version = RunNightly("--version");
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out.rfind("sleuther-nightly ", 0), 0u) << "the installed name";
  Ran bad = RunNightly("--frobnicate");
  EXPECT_EQ(bad.exit, 2);
  EXPECT_NE(bad.err.find("--frobnicate"), std::string::npos);
  EXPECT_FALSE(WorkDir::Exists("count.dat")) << "nothing was run";
}

TEST(NightlyProgram, MissingFileIsOneLineOnStandardError) {
  WorkDir dir;
  PutConfiguration();
  Ran ran = RunNightly("");
  EXPECT_NE(ran.exit, 0);
  EXPECT_EQ(ran.err, "sleuther-nightly: count.dat: No such file or directory\n");
  EXPECT_EQ(ran.out.find("\x1b"), std::string::npos) << "no screen codes when not on a terminal";
  EXPECT_EQ(ran.out.substr(ran.out.size() - 27), "Checking for Idle Players!\n");
}

TEST(NightlyProgram, HouseDetectiveWinRunsRestartFromTheGameDirectory) {
  WorkDir dir;
  PutAlwaysHittingMystery();
  WorkDir::Put("RESTART", "#!/bin/sh\nprintf ' 1\\r\\n' > count.dat\necho restarted > restarted.txt\n");
  ::chmod("RESTART", 0755);
  ::mkdir("bulletins", 0755);
  Ran ran = RunNightly("--bulletins bulletins");
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_NE(ran.out.find("House Detective Wins Again!!!!\n"), std::string::npos);
  EXPECT_EQ(ran.out.substr(ran.out.size() - 44), "Sleuther Maintenance has succsessfully run!\n");
  EXPECT_EQ(WorkDir::Get("restarted.txt"), "restarted\n");
  EXPECT_EQ(WorkDir::Get("count.dat"), " 1\r\n");
  std::string lastwin = WorkDir::Get("lastwin.dat");
  EXPECT_EQ(lastwin.rfind(" The House Detective won the last game on ", 0), 0u);
  EXPECT_EQ(lastwin.substr(lastwin.size() - 14), " in 12 days.\r\n");
  EXPECT_NE(WorkDir::Get("bulletins/hall-of-fame.txt").find("House Detective "), std::string::npos);
}

// A crontab line that forgot its cd: nightly runs in a directory that is
// not a game directory and must leave it as it was.
TEST(NightlyProgram, RefusesADirectoryWithoutAConfiguration) {
  WorkDir dir;
  WorkDir::Put("notes.txt", "the sysop's own file\n");
  Ran ran = RunNightly("");
  EXPECT_EQ(ran.exit, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_NE(ran.err.find(": not a game directory (it holds no sleuther.cfg)"), std::string::npos) << ran.err;
  EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
  EXPECT_FALSE(WorkDir::Exists("count.dat"));
  EXPECT_FALSE(WorkDir::Exists("messages.dat"));
  // The configuration is found whatever the case of its name.
  WorkDir::Put("SLEUTHER.CFG", "Test\r\nSysop\r\n\r\n60\r\n");
  EXPECT_EQ(RunNightly("").err, "sleuther-nightly: count.dat: No such file or directory\n");
}

// The new mystery's program failed: its own words reach the sysop on
// nightly's standard error, and the run still completes.
TEST(NightlyProgram, AFailedRestartIsReportedWithWhatItSaid) {
  WorkDir dir;
  PutAlwaysHittingMystery();
  WorkDir::Put("restart", "#!/bin/sh\necho 'on the screen'\necho 'restart: wea.dat: Permission denied' >&2\nexit 1\n");
  ::chmod("restart", 0755);
  Ran ran = RunNightly("");
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_EQ(ran.err, "sleuther-nightly: warning: restart: ./restart ended with status 1: restart: wea.dat: Permission denied\n");
  EXPECT_EQ(ran.out.find("on the screen"), std::string::npos) << ran.out;
}

// Root's crontab runs nightly in the BBS user's game directory: every file
// it writes still belongs to that user, so the game can go on writing it.
TEST(NightlyProgram, RunByRootWorksAsTheDirectoryOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as root";
  WorkDir dir;
  PutAlwaysHittingMystery();
  WorkDir::Put("weapon.dat", "Hard Disk\r\n");  // the House Detective never hits
  const uid_t owner = 65534;                     // nobody
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  for (const char* name : {".", "sleuther.cfg", "count.dat", "accuse.dat", "weapon.dat", "suspect.dat", "fame.dat"}) {
    ASSERT_EQ(::chown(name, owner, owner), 0) << name;
  }
  Ran ran = RunNightly("");
  EXPECT_EQ(ran.exit, 0) << ran.err;
  for (const char* name : {"count.dat", "messages.dat"}) {  // new files get lower-case names
    struct stat st {};
    ASSERT_EQ(::stat(name, &st), 0) << name;
    EXPECT_EQ(st.st_uid, owner) << name;
  }
  EXPECT_EQ(WorkDir::Get("count.dat"), " 13\r\n");
}

// The bulletins directory that the user the run works as cannot write:
// root's crontab with a game directory of the BBS user, or a directory
// without write permission. The run stops before its first change; the
// day is then done once, and only once a day unless forced.
TEST(NightlyProgram, UnwritableBulletinsChangeNothingAndTheDayIsDoneOnce) {
  WorkDir dir;
  PutAlwaysHittingMystery();
  WorkDir::Put("weapon.dat", "Hard Disk\r\n");  // the House Detective never hits
  ::mkdir("bulletins", 0755);
  if (::geteuid() == 0) {
    // Root's bulletins directory; the run works as nobody, the owner.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const char* name : {".", "sleuther.cfg", "count.dat", "accuse.dat", "weapon.dat", "suspect.dat", "fame.dat"}) {
      ASSERT_EQ(::chown(name, 65534, 65534), 0) << name;
    }
  } else {
    ASSERT_EQ(::chmod("bulletins", 0555), 0);
  }
  Ran refused = RunNightly("--bulletins bulletins");
  EXPECT_EQ(refused.exit, 1);
  EXPECT_EQ(refused.err, "sleuther-nightly: bulletins: Permission denied\n");
  EXPECT_EQ(WorkDir::Get("count.dat"), " 12\r\n");
  EXPECT_FALSE(WorkDir::Exists(".sleuther.nightly"));
  EXPECT_FALSE(WorkDir::Exists("messages.dat"));

  Ran ran = RunNightly("");
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_EQ(WorkDir::Get("count.dat"), " 13\r\n");
  Ran again = RunNightly("");
  EXPECT_EQ(again.exit, 3);
  EXPECT_EQ(again.err.rfind("sleuther-nightly: already run today (", 0), 0u) << again.err;
  EXPECT_EQ(WorkDir::Get("count.dat"), " 13\r\n");
  EXPECT_EQ(RunNightly("--force").exit, 0);
  EXPECT_EQ(WorkDir::Get("count.dat"), " 14\r\n");
  ::chmod("bulletins", 0755);
}

}  // namespace
