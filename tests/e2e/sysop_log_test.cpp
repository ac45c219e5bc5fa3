// `sleuther --log FILE` as a host that shows the door's standard error to
// the caller needs it: the sysop's messages (a drop file that cannot be
// read, a data file missing in the middle of a visit) go into the file, one
// time-stamped line each, and nothing of them to standard error; without
// --log they go to standard error as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

namespace fs = std::filesystem;

const std::string kSleuther = std::string(SLEUTHER_BUILD_DIR) + "/sleuther";

struct Ran {
  int status = -1;
  std::string caller, err;  // what the caller's line and standard error received
};

// Runs sleuther in `dir` with the caller on a socket (standard input and
// output) who presses C whenever asked, and standard error on a pipe.
Ran RunDoor(const std::string& dir, const std::vector<std::string>& args) {
  int line[2], err[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(line[1], 0);
    ::dup2(line[1], 1);
    ::dup2(err[1], 2);
    std::vector<char*> argv = {const_cast<char*>(kSleuther.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(line[1]);
  ::close(err[1]);
  Ran ran;
  struct pollfd fds[2] = {{line[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&ran.caller, &ran.err};
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int open = 2; open > 0 && std::chrono::steady_clock::now() < until;) {
    if (::poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char chunk[4096];
      ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      into[i]->append(chunk, static_cast<std::size_t>(got));
      if (i == 0 && (into[0]->find("ontinue") != std::string::npos || into[0]->find("Press C") != std::string::npos)) {
        (void)::send(line[0], "C", 1, MSG_NOSIGNAL);
        into[0]->clear();
      }
    }
  }
  ::close(line[0]);
  ::close(err[0]);
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

std::string DoorSys(const std::string& name) {
  std::string text;
  std::vector<std::string> lines(20, "0");
  lines[0] = "COM1:";
  lines[9] = name;
  lines[18] = "30";
  lines[19] = "GR";
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

TEST(SysopLog, TheSysopsMessagesGoToTheLogInsteadOfStandardError) {
  GameDir dir;
  ::unlink(dir.File("accuse.dat").c_str());  // the visit ends at its start-up
  dir.Write("door.sys", DoorSys("Ann Caller"));
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string said;  // the sysop's message, in the log or on standard error
  };
  const std::vector<Case> cases = {
      {"a drop file that is not there", {"nowhere/door.sys"}, "ERROR: nowhere/door.sys not found"},
      {"a data file missing in a visit", {"door.sys"}, "accuse.dat: No such file or directory"},
  };
  const std::regex stamped("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d sleuther\\[\\d+\\]: [^\\n]*\\n$");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir.File("sysop.log"));
    std::vector<std::string> logged = c.args;
    logged.insert(logged.begin(), {"--log", dir.File("sysop.log")});
    Ran ran = RunDoor(dir.path(), logged);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "") << "nothing for the sysop on standard error, where a host may show it to the caller";
    std::string log = dir.Read("sysop.log");
    EXPECT_TRUE(std::regex_match(log, stamped)) << log;
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    EXPECT_EQ(ran.caller.find(c.said), std::string::npos);

    // A second message is appended to the first.
    ran = RunDoor(dir.path(), logged);
    EXPECT_EQ(dir.Read("sysop.log").rfind(log, 0), 0u);
    EXPECT_GT(dir.Read("sysop.log").size(), log.size());

    // Without --log: standard error, as before.
    fs::remove(dir.File("sysop.log"));
    ran = RunDoor(dir.path(), c.args);
    EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
    EXPECT_FALSE(fs::exists(dir.File("sysop.log")));
  }
}

TEST(SysopLog, ALogThatCannotBeWrittenFallsBackToStandardError) {
  GameDir dir;
  Ran ran = RunDoor(dir.path(), {"--log", dir.File("no-such-dir/sysop.log"), "nowhere/door.sys"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_NE(ran.err.find("sleuther: cannot write to " + dir.File("no-such-dir/sysop.log") +
                         " (No such file or directory): ERROR: nowhere/door.sys not found"),
            std::string::npos)
      << ran.err;
}

}  // namespace
}  // namespace sleuther_test
