// The built `sleuther` started the ways BBS hosts start it: the caller on a
// pseudo-terminal named by --line with the sysop's console on another, the
// caller on standard input and output, a socket handed over by DOOR32.SYS,
// a raw telnet socket; and the sysop's messages when the drop file is bad.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/door/screen_model.h"
#include "tests/support/visit_harness.h"

namespace {

using Steady = std::chrono::steady_clock;
using sleuther_test::TempDir;

const std::string kSleuther = std::string(SLEUTHER_BUILD_DIR) + "/sleuther";
// GameDir writes these bytes as welcome.ans, and the tests wait for them to know that the door has
// started and reached the caller. The escape sequence at the front is part of what must arrive.
const std::string kWelcome = "\x1b[1;33mWelcome to the mansion. Press C\r\n";

// Start fills in the pid, and Wait must be called once to reap the process; nothing does so on
// destruction.
struct Child {
  pid_t pid = -1;
  // Waits for the end; the exit status, or -1 when it had to be killed.
  int Wait(int ms = 10000) {
    auto deadline = Steady::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (Steady::now() < deadline) {
      // WNOHANG keeps the deadline in force: the loop looks every 10 ms instead of blocking. A
      // child ended by a signal gives -2, so it can't pass for a clean exit with 0 or for the -1
      // of a timeout.
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      usleep(10000);
    }
    // SIGKILL can't be caught, so the blocking waitpid after it returns and leaves no zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
};

// The tests brace-initialise this by position, args first and then dir, so the order of the fields
// matters.
struct Spawn {
  std::vector<std::string> args;
  std::string dir;
  int in = -1, out = -1, err = -1;  // -1: /dev/null
  int keep = -1;                     // a descriptor handed on as it is
  int controllingTerminal = -1;      // made the child's controlling terminal
};

Child Start(const Spawn& s) {
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    // TIOCSCTTY works only for a session leader that has no controlling terminal yet, so setsid
    // comes first. From then on a hang-up of that terminal reaches the child as SIGHUP.
    if (s.controllingTerminal >= 0) {
      setsid();
      ioctl(s.controllingTerminal, TIOCSCTTY, 0);
    }
    int null = open("/dev/null", O_RDWR);
    // dup2 clears close-on-exec on the copy, so descriptors 0 to 2 survive execv even when they
    // come from a SOCK_CLOEXEC socket.
    dup2(s.in >= 0 ? s.in : null, 0);
    dup2(s.out >= 0 ? s.out : null, 1);
    dup2(s.err >= 0 ? s.err : null, 2);
    // Clearing the flag after the fork affects the child alone. The descriptor keeps its number,
    // which is what lets a test write that number into a drop file or an argument beforehand.
    if (s.keep >= 0) fcntl(s.keep, F_SETFD, 0);
    // Failures leave through _exit, so the child never runs the test program's exit handlers or
    // flushes its buffers. Status 121 means the directory couldn't be entered, 127 that the
    // program couldn't be executed.
    if (chdir(s.dir.c_str()) != 0) _exit(121);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kSleuther.c_str()));
    for (const std::string& a : s.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kSleuther.c_str(), argv.data());
    _exit(127);
  }
  return c;
}

// Reads fd into `into` until it holds `text` or ms pass.
bool ReadUntil(int fd, std::string& into, const std::string& text, int ms = 5000) {
  auto deadline = Steady::now() + std::chrono::milliseconds(ms);
  // Bytes from earlier calls count too: if `into` already holds the text, this returns true
  // without reading. A caller can therefore wait for several texts in turn on one string, even
  // when a single read brought them all.
  while (into.find(text) == std::string::npos) {
    // The time left is worked out afresh for each chunk, so ms limits the whole wait and a slow
    // trickle of output can't extend it.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) return false;
    struct pollfd p {fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return into.find(text) != std::string::npos;
    into.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Waits for a text that isn't expected to come, so it collects output until the stream ends or 300
// ms have passed in all. The result is ignored, as running out of time is the normal end here.
void ReadRest(int fd, std::string& into) { ReadUntil(fd, into, "\x01never\x01", 300); }

struct Pty {
  Pty() {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    char n[128];
    EXPECT_EQ(openpty(&master, &slave, n, nullptr, &ws), 0);
    name = n;
    // Without close-on-exec the door would inherit a copy of the master, and HangUp would no
    // longer close the last one, so the line would stay up.
    fcntl(master, F_SETFD, FD_CLOEXEC);
  }
  ~Pty() {
    // -1 marks an end that is already closed. A test that closes an end itself must set it to -1,
    // or the number would be closed again here after it may have been reused.
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void HangUp() {
    close(master);
    master = -1;
  }
  int master = -1, slave = -1;
  std::string name;
};

// The two welcome files differ in text, so what the caller receives shows which of them the door
// chose.
struct GameDir : TempDir {
  GameDir() {
    Write("sleuther.cfg", "Test\r\nSysop\r\n\r\n60\r\n");  // what makes it a game directory
    Write("welcome.ans", kWelcome);
    Write("welcome.asc", "Welcome (plain). Press C\r\n");
  }
};

TEST(SleutherProgram, CallerOnOnePseudoTerminalSysopOnAnother) {
  GameDir dir;
  Pty caller, console;
  // The settings are taken before the door starts, to compare once it has ended. The test keeps
  // its own console.slave open, so they can still be read then.
  struct termios before {};
  tcgetattr(console.slave, &before);
  Child c = Start({{"--console", console.name, "--line", caller.name}, dir.path()});

  std::string seen, local;
  EXPECT_TRUE(ReadUntil(caller.master, seen, kWelcome)) << seen;
  EXPECT_TRUE(ReadUntil(console.master, local, kWelcome)) << local;
  // The comparison is exact: a stray byte before the welcome, or an added carriage return, fails
  // it, which the search in ReadUntil would let through.
  EXPECT_EQ(seen, sleuther_test::ClearBytes() + sleuther_test::ClearBytes() + kWelcome);  // DoorInit's form feed, then ClearScreen

  caller.HangUp();
  EXPECT_EQ(c.Wait(), 0);
  ReadRest(console.master, local);
  // `local` holds the console's output from its first byte, so the model replays the whole session
  // and can tell which status texts were shown along the way.
  sleuther_test::ScreenModel screen;
  screen.Feed(local);
  EXPECT_TRUE(screen.StatusShowed("No Carrier, Communication Lost.")) << local;
  EXPECT_TRUE(screen.StatusShowed("  Returning to BBS..."));
  EXPECT_TRUE(screen.StatusShowed(" Unknown"));

  struct termios after {};
  tcgetattr(console.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(SleutherProgram, TerminationSignalsEndTheCallCleanly) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) {
    GameDir dir;
    Pty caller, console;
    struct termios before {};
    tcgetattr(console.slave, &before);
    Child c = Start({{"--console", console.name, "--line", caller.name}, dir.path()});
    std::string seen, local;
    EXPECT_TRUE(ReadUntil(caller.master, seen, kWelcome)) << seen;
    // The signal is sent only after the welcome has arrived, so it hits a door in the middle of a
    // call and not one still starting.
    kill(c.pid, sig);
    EXPECT_TRUE(ReadUntil(caller.master, seen, "\r\n \x1b[0m\r\n")) << sig;  // the colour reset of ExitDoor
    // A door that simply died of the signal would give -2 here; 0 means it handled the signal and
    // exited by itself.
    EXPECT_EQ(c.Wait(), 0) << sig;
    ReadRest(console.master, local);
    struct termios after {};
    tcgetattr(console.slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << sig;
    EXPECT_NE(local.find("\x1b[r"), std::string::npos) << sig;  // whole-screen scrolling again
  }
}

TEST(SleutherProgram, DropFileWithTheCallerOnStandardInputAndOutput) {
  GameDir dir;
  Pty caller;
  Spawn s{{std::string(SLEUTHER_SAMPLES_DIR) + "/dropfiles/synchronet-doorsys/DOOR.SYS"}, dir.path()};
  s.in = s.out = caller.slave;
  s.controllingTerminal = caller.slave;
  Child c = Start(s);
  // The child has its own copies by now. Dropping the test's copy leaves the door as the holder of
  // the slave side, and -1 keeps the destructor from closing it twice.
  close(caller.slave);
  caller.slave = -1;
  std::string seen;
  EXPECT_TRUE(ReadUntil(caller.master, seen, kWelcome)) << seen;
  EXPECT_EQ(seen, sleuther_test::ClearBytes() + sleuther_test::ClearBytes() + kWelcome);  // DoorInit's form feed, then ClearScreen  // raw mode: no CR added, nothing echoed
  caller.HangUp();                   // the host hangs up: SIGHUP and EIO
  EXPECT_EQ(c.Wait(), 0);
}

TEST(SleutherProgram, SocketHandedOverByDoor32Sys) {
  GameDir dir;
  int sv[2];
  // Close-on-exec keeps sv[0] out of the door. If the door held a copy of that end, closing it
  // here would not give the door an end of file.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  // The second line is the descriptor's number in this process, which is also its number in the
  // child because fork keeps the table; `keep` below lets it survive execv.
  dir.Write("door32.sys", "2\n" + std::to_string(sv[1]) + "\n38400\nTest BBS\n1\nReal Name\nSockman\n10\n30\n1\n1\n");
  Spawn s{{dir.File("door32.sys")}, dir.path()};
  s.keep = sv[1];
  Child c = Start(s);
  close(sv[1]);
  std::string seen;
  EXPECT_TRUE(ReadUntil(sv[0], seen, kWelcome)) << seen;
  EXPECT_EQ(seen, sleuther_test::ClearBytes() + sleuther_test::ClearBytes() + kWelcome);  // DoorInit's form feed, then ClearScreen
  close(sv[0]);
  EXPECT_EQ(c.Wait(), 0);
}

TEST(SleutherProgram, Door32HandleThatIsNoSocketMeansStandardInputAndOutput) {
  for (const char* handle : {"-1", "0", "987"}) {
    GameDir dir;
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    dir.Write("DOOR32.SYS", std::string("2\r\n") + handle + "\r\n0\r\nBBS\r\n1\r\nA B\r\n\r\n10\r\n30\r\n0\r\n1\r\n");
    // `keep` stays unset, so the original sv[1] closes at execv and the caller can be reached only
    // through descriptors 0 and 1. The tenth line of this drop file is 0 where the previous test
    // has 1, and the plain welcome is expected.
    Spawn s{{dir.File("DOOR32.SYS")}, dir.path()};
    s.in = s.out = sv[1];
    Child c = Start(s);
    close(sv[1]);
    std::string seen;
    EXPECT_TRUE(ReadUntil(sv[0], seen, "Welcome (plain). Press C")) << handle << ": " << seen;
    close(sv[0]);
    EXPECT_EQ(c.Wait(), 0);
  }
}

TEST(SleutherProgram, TelnetOnARawSocket) {
  GameDir dir;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Spawn s{{"--telnet", "--line", "fd:" + std::to_string(sv[1])}, dir.path()};
  s.keep = sv[1];
  Child c = Start(s);
  close(sv[1]);
  std::string seen;
  EXPECT_TRUE(ReadUntil(sv[0], seen, kWelcome)) << seen;
  // Five telnet negotiations of three bytes each come first. The length 15 is needed because the
  // literal contains zero bytes: without it the string would stop after 8 bytes, at the first of
  // them.
  EXPECT_EQ(seen, std::string("\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00", 15) + sleuther_test::ClearBytes() + sleuther_test::ClearBytes() + kWelcome);
  close(sv[0]);
  EXPECT_EQ(c.Wait(), 0);
}

TEST(SleutherProgram, LocalModeOnTheSysopsTerminal) {
  GameDir dir;
  Pty terminal;
  Spawn s{{}, dir.path()};
  s.in = s.out = terminal.slave;
  s.controllingTerminal = terminal.slave;
  Child c = Start(s);
  close(terminal.slave);
  terminal.slave = -1;
  std::string seen;
  EXPECT_TRUE(ReadUntil(terminal.master, seen, "Local Mode")) << seen;
  EXPECT_TRUE(ReadUntil(terminal.master, seen, kWelcome)) << seen;
  terminal.HangUp();
  EXPECT_EQ(c.Wait(), 0);
}

TEST(SleutherProgram, BadDropFilesAreReportedOnStandardErrorOnly) {
  GameDir dir;
  dir.Write("DOOR.SYS", "COM1:\r\n38400\r\n");
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir.File("missing/DOOR.SYS"), "ERROR: " + dir.File("missing/DOOR.SYS") + " not found or BBS type not recognized"},
      {dir.File("DOOR.SYS"), "ERROR: " + dir.File("DOOR.SYS") + " is too short: a DOOR.SYS drop file has 20 lines, this one 2"},
      {dir.File("welcome.ans"), "ERROR: " + dir.File("welcome.ans") + " not found or BBS type not recognized"},
  };
  // Each case exits with 0 although the drop file is refused, so the message on standard error is
  // what tells the cases apart.
  for (const Case& k : cases) {
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    Spawn s{{k.path}, dir.path()};
    s.out = out[1];
    s.err = err[1];
    Child c = Start(s);
    // With the write ends closed here, reading meets the end of file once the door is gone. The
    // pipes are read only after Wait, so the output must fit in a pipe's buffer, or the door would
    // block until it is killed.
    close(out[1]);
    close(err[1]);
    EXPECT_EQ(c.Wait(), 0) << k.path;
    std::string o, e;
    ReadRest(out[0], o);
    ReadRest(err[0], e);
    EXPECT_EQ(o, "") << k.path;
    EXPECT_EQ(e, "\n" + k.message + "\n\n");
    close(out[0]);
    close(err[0]);
  }
}

// A host that starts the door in a directory holding no game: the sysop
// is told which program and which directory, the caller gets nothing, and
// nothing is left there.
TEST(SleutherProgram, OutsideAGameDirectoryItSaysWhereAndLeavesNothing) {
  TempDir dir;
  TempDir side;
  // The drop file lies in a second directory, so the game directory starts empty and must stay so.
  // It has 21 lines, enough to pass the 20-line check of the previous test, so the complaint is
  // about the directory.
  side.Write("DOOR.SYS", "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJane Doe\r\nHere\r\n"
                         "555\r\n555\r\nPW\r\n50\r\n1\r\n12-20-26\r\n10800\r\n180\r\nGR\r\n24\r\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {side.File("DOOR.SYS")}}) {
    SCOPED_TRACE(args.empty() ? "local" : "with a drop file");
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    Spawn s{args, dir.path()};
    s.out = out[1];
    s.err = err[1];
    Child c = Start(s);
    close(out[1]);
    close(err[1]);
    EXPECT_EQ(c.Wait(), 0);
    std::string o, e;
    ReadRest(out[0], o);
    ReadRest(err[0], e);
    close(out[0]);
    close(err[0]);
    EXPECT_EQ(o, "");
    EXPECT_EQ(e, "\nsleuther: " + dir.path() +
                     ": not a game directory (it holds no sleuther.cfg); run this in the game directory, or make "
                     "one with sleuther-newgame DIR\n\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no .sleuther.lock, nothing";
  }
}

TEST(SleutherProgram, HelpVersionAndBadOptions) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string stdoutStart, stderrStart;
  } cases[] = {
      {{"--help"}, 0, "Usage: sleuther [options] [DROPFILE]", ""},
      {{"door.sys", "--version"}, 0, "sleuther 4.1.0\n", ""},
      {{"--bogus"}, 2, "", "sleuther: unknown option --bogus"},
  };
  // The directory holds no sleuther.cfg and no door.sys, so these options have to be answered
  // before either is looked for.
  TempDir dir;
  for (const Case& k : cases) {
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    Spawn s{k.args, dir.path()};
    s.out = out[1];
    s.err = err[1];
    Child c = Start(s);
    close(out[1]);
    close(err[1]);
    EXPECT_EQ(c.Wait(), k.status);
    std::string o, e;
    ReadRest(out[0], o);
    ReadRest(err[0], e);
    // Only the start is compared, cut to the expected length, so the rest of the help text can
    // change freely; an empty expectation matches any output.
    EXPECT_EQ(o.substr(0, k.stdoutStart.size()), k.stdoutStart);
    EXPECT_EQ(e.substr(0, k.stderrStart.size()), k.stderrStart);
    close(out[0]);
    close(err[0]);
  }
}

}  // namespace
