#include "gamefiles/child_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/gamefiles/work_dir.h"

namespace {

using sleuther_test::WorkDir;

void PutScript(const std::string& name, const std::string& body) {
  WorkDir::Put(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(name.c_str(), 0755);
}

TEST(ChildProgram, FindsRestartInTheWorkingDirectoryInAnyCase) {
  for (const char* name : {"restart", "RESTART", "restart.exe", "Restart.EXE"}) {
    WorkDir dir;
    PutScript(name, "exit 0");
    EXPECT_EQ(gamefiles::FindRestartProgram(), std::string("./") + name);
  }
}

TEST(ChildProgram, IgnoresWhatCannotRun) {
  WorkDir dir;
  WorkDir::Put("restart", "not executable");
  ::mkdir("restart.exe", 0755);
  std::string found = gamefiles::FindRestartProgram();
  EXPECT_NE(found, "./restart");
  EXPECT_NE(found, "./restart.exe");
}

TEST(ChildProgram, RunAndWaitGivesTheExitStatus) {
  WorkDir dir;
  PutScript("restart", "echo ran > ran.txt; exit 3");
  EXPECT_EQ(gamefiles::RunAndWait("./restart"), 3);
  EXPECT_EQ(WorkDir::Get("ran.txt"), "ran\n") << "runs in the working directory";
  EXPECT_EQ(gamefiles::RunAndWait("./missing"), -1);
}

TEST(ChildProgram, NoShellInterpretsThePath) {
  WorkDir dir;
  PutScript("odd; touch injected", "exit 0");
  EXPECT_EQ(gamefiles::RunAndWait("./odd; touch injected"), 0);
  EXPECT_FALSE(WorkDir::Exists("injected"));
}

}  // namespace
