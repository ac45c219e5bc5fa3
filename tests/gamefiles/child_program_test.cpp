/*
 * Runs small shell scripts through FindRestartProgram and RunAndWait to pin down how the restart
 * program is found, started and reported. Each test writes its scripts with PutScript into its own
 * WorkDir, since both the search and the child use the working directory. The outcome carries the
 * exit status and the captured standard error, and Summary turns them into one line for the sysop.
 */
#include "gamefiles/child_program.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/gamefiles/work_dir.h"

namespace {

using sleuther_test::WorkDir;

void PutScript(const std::string& name, const std::string& body) {
  WorkDir::Put(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(name.c_str(), 0755);
}

TEST(ChildProgram, FindsRestartInTheWorkingDirectoryInAnyCase) {
  // Each spelling gets a fresh directory, so there is one candidate at a time and the result must
  // keep its exact case.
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
  // The search may still find a program elsewhere, such as beside the running one, so the test
  // rules out these two paths instead of expecting an empty result.
  std::string found = gamefiles::FindRestartProgram();
  EXPECT_NE(found, "./restart");
  EXPECT_NE(found, "./restart.exe");
}

TEST(ChildProgram, RunAndWaitGivesTheExitStatus) {
  WorkDir dir;
  PutScript("restart", "echo ran > ran.txt; exit 3");
  gamefiles::ChildOutcome outcome = gamefiles::RunAndWait("./restart");
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(WorkDir::Get("ran.txt"), "ran\n") << "runs in the working directory";
  EXPECT_EQ(outcome.Summary("./restart"), "./restart ended with status 3");

  outcome = gamefiles::RunAndWait("./missing");
  EXPECT_EQ(outcome.status, -1);
  EXPECT_EQ(outcome.Summary("./missing"), "./missing could not be started: No such file or directory");

  PutScript("killed", "kill -9 $$");
  EXPECT_EQ(gamefiles::RunAndWait("./killed").Summary("./killed"), "./killed was ended by signal 9");
}

TEST(ChildProgram, NoShellInterpretsThePath) {
  WorkDir dir;
  // A shell would split this name at the semicolon and run "touch injected". Started directly, the
  // whole string is one file name.
  PutScript("odd; touch injected", "exit 0");
  EXPECT_EQ(gamefiles::RunAndWait("./odd; touch injected").status, 0);
  EXPECT_FALSE(WorkDir::Exists("injected"));
}

// The game runs the program while a caller is on its standard input and
// output: the child must neither read nor write there, nor hold any other
// descriptor of the game (the caller's socket), and what it says on
// standard error comes back for the sysop.
TEST(ChildProgram, TheChildGetsNothingOfTheCallersLine) {
  WorkDir dir;
  int pipeToUs[2];
  ASSERT_EQ(::pipe(pipeToUs), 0);  // inheritable, as a careless caller line would be
  std::string leaked;
  for (int fd : pipeToUs) {
    leaked += "[ -e /proc/$$/fd/" + std::to_string(fd) + " ] && echo leaked " + std::to_string(fd) + " >&2\n";
  }
  PutScript("restart",
            "echo to-the-caller\n"
            "read line && echo read-input >&2\n" +
                leaked +
            "printf 'first\\033[2J line\\nsecond line\\n' >&2\n"
            "exit 1");
  // Standard output becomes the pipe for the length of the run, so anything the child wrote there
  // could be read back afterwards. The saved descriptor restores it.
  int savedOut = ::dup(1);
  ASSERT_EQ(::dup2(pipeToUs[1], 1), 1);
  gamefiles::ChildOutcome outcome = gamefiles::RunAndWait("./restart");
  ::dup2(savedOut, 1);
  ::close(savedOut);
  ::close(pipeToUs[1]);
  char byte;
  ::fcntl(pipeToUs[0], F_SETFL, O_NONBLOCK);
  // The read end is non-blocking, so an empty pipe gives an error or end of file instead of
  // hanging the test.
  EXPECT_LE(::read(pipeToUs[0], &byte, 1), 0) << "the child wrote to our standard output";
  ::close(pipeToUs[0]);

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.errors.find("read-input"), std::string::npos) << "standard input was not /dev/null";
  EXPECT_EQ(outcome.errors.find("leaked"), std::string::npos) << outcome.errors;
  // The summary takes the first line of standard error and puts a space in place of the ESC byte.
  EXPECT_EQ(outcome.Summary("./restart"), "./restart ended with status 1: first [2J line");
}

TEST(ChildProgram, AFloodOnStandardErrorIsBoundedAndNeverBlocks) {
  WorkDir dir;
  // A million bytes is more than a Linux pipe holds by default, so the child can finish with
  // status 0 only if the parent keeps reading past the part it stores. Success gives an empty
  // summary despite the stored errors.
  PutScript("restart", "head -c 1000000 /dev/zero | tr '\\0' x >&2; exit 0");
  gamefiles::ChildOutcome outcome = gamefiles::RunAndWait("./restart");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.errors.size(), gamefiles::ChildOutcome::kMaxErrorBytes);
  EXPECT_EQ(outcome.Summary("./restart"), "");
}

// Installed, the program lies beside the game under the game's own name.
TEST(ChildProgram, FindsTheInstalledNameBesideTheRunningProgram) {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  ASSERT_GT(n, 0);
  // readlink adds no closing zero byte, so the string is built from the returned length.
  std::string beside(buffer, static_cast<std::size_t>(n));
  beside = beside.substr(0, beside.rfind('/') + 1);
  WorkDir dir;  // no restart in the working directory
  std::string installed = beside + "sleuther-restart";
  PutScript(installed, "exit 0");
  EXPECT_EQ(gamefiles::FindRestartProgram(), installed);
  ::unlink(installed.c_str());
  EXPECT_NE(gamefiles::FindRestartProgram(), installed);
}

}  // namespace
