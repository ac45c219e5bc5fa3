// The built restart as a sysop runs it by hand: it refuses a directory
// that is not a game directory and leaves it as it was, and it says what
// it made only on a terminal (the game runs it with a caller on the line).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/visit_harness.h"

namespace sleuther_test {
namespace {

namespace fs = std::filesystem;

const std::string kRestart = std::string(SLEUTHER_BUILD_DIR) + "/restart";

struct Ran {
  int status = -1;
  std::string out, err;
};

std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

// Runs restart in `dir`, its standard output a pipe or, with `terminal`, a
// pseudo-terminal; standard error always a pipe.
Ran RunRestart(const std::string& dir, bool terminal) {
  int err[2], out[2] = {-1, -1};
  if (::pipe(err) != 0 || (!terminal && ::pipe(out) != 0)) return {};
  int master = -1;
  pid_t pid = terminal ? ::forkpty(&master, nullptr, nullptr, nullptr) : ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (!terminal) ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execl(kRestart.c_str(), kRestart.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  if (!terminal) ::close(out[1]);
  Ran ran;
  ran.err = ReadAll(err[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (terminal) {
    // The child is gone: what it wrote waits in the master; then EIO.
    ran.out = ReadAll(master);
    ::close(master);
  } else {
    ran.out = ReadAll(out[0]);
    ::close(out[0]);
  }
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

std::size_t Entries(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(RestartProgram, RefusesADirectoryWithoutAConfiguration) {
  TempDir dir;
  dir.Write("notes.txt", "the sysop's own file\n");
  Ran ran = RunRestart(dir.path(), false);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "sleuther-restart: " + dir.path() +
                         ": not a game directory (it holds no sleuther.cfg); run this in the game directory, or "
                         "make one with sleuther-newgame DIR\n");
  EXPECT_EQ(Entries(dir.path()), 1u) << "nothing was made";
}

TEST(RestartProgram, SaysWhatItMadeOnlyOnATerminal) {
  struct Case {
    bool terminal;
    std::string out;
  };
  TempDir dir;
  dir.Write("SLEUTHER.CFG", "Test\r\nSysop\r\n\r\n60\r\n");  // any case
  const std::string made = "A new mystery is ready in " + fs::canonical(dir.path()).string() +
                           ": day 1, every player in the Foyer with a clean notebook.";
  for (const Case& c : {Case{false, ""}, Case{true, made + "\r\n"}}) {
    SCOPED_TRACE(c.terminal ? "terminal" : "pipe");
    Ran ran = RunRestart(dir.path(), c.terminal);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, c.out);
    EXPECT_TRUE(fs::exists(dir.File("accuse.dat")));
  }
}

}  // namespace
}  // namespace sleuther_test
