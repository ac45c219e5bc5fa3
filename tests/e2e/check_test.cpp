// `sleuther --check` as the sysop runs it: the built program in a game
// directory made by sleuther-newgame, then the same directory with a file
// missing, garbled or held by another program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "door/door.h"
#include "game/check.h"
#include "gamefiles/file_calls.h"
#include "game/lock_probe.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/mystery_lock.h"
#include "tests/support/visit_harness.h"

namespace sleuther_test {
namespace {

namespace fs = std::filesystem;

// RunProgram changes into the game directory before it starts the program, so the directories
// these macros name have to be absolute paths; a relative one would be looked up inside the game
// directory.
const std::string kSleuther = std::string(SLEUTHER_BUILD_DIR) + "/sleuther";
const std::string kSamples = std::string(SLEUTHER_SAMPLES_DIR) + "/dropfiles";

// The tests compare status with the program's own answers: 0 for no problems, 1 for problems
// found, 2 for a bad command line. A child that never got as far as the program gives 126 or 127
// instead, so it can't pass for one of them.
struct Ran {
  int status = -1;  // exit status; -1 when killed or not started
  std::string out, err;
};

// Runs `args` in `dir` with standard input from `input` (/dev/null when -1)
// and `inherit` moved to descriptor 5, collecting both outputs.
Ran RunProgram(const std::string& dir, const std::vector<std::string>& args, int input = -1, int inherit = -1) {
  // Both pipes are close-on-exec, so the program gets only the copies that dup2 puts on 1 and 2. A
  // leftover write end in the child would do no harm here, but one in another child would keep the
  // reader from seeing the end.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    // With /dev/null a program that reads its input gets the end at once and can't take keys from
    // the terminal the tests run on.
    int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // Through a number above 5: dup2 onto itself would keep close-on-exec.
    if (inherit >= 0) ::dup2(::fcntl(inherit, F_DUPFD, 10), 5);
    // The pointers lead into the strings of args, which stay alive in the child until execv
    // replaces it. execv finds the end of the list by the null pointer, and its first entry serves
    // as both path and argv[0].
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Ran ran;
  // Both pipes are watched together. Reading one to its end first could hang: the child would
  // block on the other once that pipe was full, and never close the first.
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&ran.out, &ran.err};
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < until) {
    // The half-second timeout brings the loop back to its deadline even when the child says
    // nothing. A poll interrupted by a signal is simply tried again.
    if (::poll(fds, 2, 500) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed write end can show up as POLLHUP without POLLIN, so both lead to the read, which
      // then returns 0 and closes the descriptor below.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char chunk[4096];
      ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        into[i]->append(chunk, static_cast<std::size_t>(got));
      } else {
        ::close(fds[i].fd);
        // poll skips a negative descriptor, so the other pipe can still be awaited; the same mark
        // keeps the cleanup after the loop from closing this number twice.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // A pipe still open here means the 30 seconds ran out. The child is killed so that waitpid
  // returns, and its death by signal becomes status -1, which no test accepts.
  if (open > 0) ::kill(pid, SIGKILL);
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// One game directory from sleuther-newgame for the whole suite; each test
// works on its own copy.
class CheckTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The made directory is only a pattern: SetUp
  // copies it, so a test may delete or garble files without the next one noticing.
  static void SetUpTestSuite() {
    made_ = new TempDir;
    std::string game = made_->File("game");
    Ran ran = RunProgram(made_->path(), {std::string(SLEUTHER_SOURCE_DIR) + "/scripts/sleuther-newgame", "--data",
                                  std::string(SLEUTHER_SOURCE_DIR) + "/data", "--restart",
                                  std::string(SLEUTHER_BUILD_DIR) + "/restart", game});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
  }
  static void TearDownTestSuite() {
    // Deleting the directory here removes it while the suite is being closed, not during the
    // destruction of static objects at program exit.
    delete made_;
    made_ = nullptr;
  }
  void SetUp() override {
    // The target directory is there already, so the copy fills it with the contents of the
    // pattern, subdirectories included.
    fs::copy(made_->File("game"), dir_.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  // The extra arguments follow --check in the order given, so a test decides whether the drop file
  // comes before or after the options. `input` and `inherit` go through to RunProgram.
  Ran Check(std::vector<std::string> extra = {}, int input = -1, int inherit = -1) {
    std::vector<std::string> args = {kSleuther, "--check"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(dir_.path(), args, input, inherit);
  }
  // The file's name as it stands in the directory, whatever its case.
  std::string Named(const std::string& name) const {
    // Compares lower-cased copies and returns the spelling found on disk. Without a match the name
    // comes back unchanged, so a caller that writes to it would create a new file. tolower needs
    // the cast to unsigned char, as a negative char is undefined for it.
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      std::string have = entry.path().filename().string(), want = name;
      for (char& c : have) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (have == want) return entry.path().filename().string();
    }
    return name;
  }
  // Writing to the stored spelling matters on a case-sensitive file system: another spelling would
  // create a second file beside the good one.
  void Replace(const std::string& name, const std::string& bytes) { dir_.Write(Named(name), bytes); }

  TempDir dir_;
  static TempDir* made_;
};
TempDir* CheckTest::made_ = nullptr;

// The last line gets its end too, so n entries give exactly n line ends, and an empty entry is an
// empty line. No entries give an empty text.
std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

std::string Grid(int emptyCells, const std::vector<std::string>& names) {
  std::vector<std::string> cells(static_cast<std::size_t>(emptyCells));
  cells.insert(cells.end(), names.begin(), names.end());
  return Lines(cells);
}

// The twenty lines of a DOOR.SYS that the door reads, LF-ended as Synchronet
// writes them.
std::string DoorSys(const std::string& name, const std::string& minutes, const std::string& graphics) {
  std::vector<std::string> lines(20, "0");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[9] = name;
  lines[18] = minutes;
  lines[19] = graphics;
  return Lines(lines, "\n");
}

std::string Door32(const std::string& commType, const std::string& handle) {
  return Lines({commType, handle, "115200", "Some BBS", "7", "Gus Peabody", "gus", "100", "45", "1", "2"});
}

// The baseline for the tests below: they blame a problem on the file they damaged, which holds
// only if the undamaged directory gives none. The search for PROBLEM is case-sensitive, so the
// closing "No problems" doesn't trip it.
TEST_F(CheckTest, AFreshGameDirectoryHasNoProblems) {
  Ran ran = Check();
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("No problems: a visit can start here."), std::string::npos) << ran.out;
  EXPECT_EQ(ran.out.find("PROBLEM"), std::string::npos) << ran.out;
  EXPECT_EQ(ran.err, "");
  EXPECT_NE(ran.out.find("line:     none: local mode on this terminal"), std::string::npos) << ran.out;
  for (const char* shown : {"locks: taken, refused to a second opener", "restart: ", "file system: "}) {
    EXPECT_NE(ran.out.find(shown), std::string::npos) << shown << "\n" << ran.out;
  }
  // The probe file for the lock test is gone again.
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename().string().find("sleuther-check"), std::string::npos);
  }
}

// What a commit killed half way leaves: a journal still being written (its
// temporary), or a whole journal. --check finishes or discards it, and says
// so; the next check finds nothing left.
TEST_F(CheckTest, ACommitKilledHalfWayIsFinishedOrDiscardedAndReported) {
  struct Case {
    const char* what;
    const char* name;
    const char* note;
  } cases[] = {
      {"a journal still being written", ".sleuther.commit.4242.tmp",
       ".sleuther.commit.4242.tmp: a change of several files killed before it was made; discarded"},
      {"a whole journal", ".sleuther.commit", "a change of several files cut off by a crash was finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string count = dir_.Read(Named("count.dat"));
    dir_.Write(c.name, "sleuther commit 1\n");
    Ran ran = Check();
    EXPECT_NE(ran.out.find(c.note), std::string::npos) << ran.out;
    EXPECT_FALSE(dir_.Exists(c.name));
    EXPECT_EQ(dir_.Read(Named("count.dat")), count);
    Ran again = Check();
    EXPECT_EQ(again.out.find("a change of several files"), std::string::npos) << again.out;
  }
}

// Each line of accuse.dat is searched for in the whole report. The status is asserted first,
// because a program that failed to start would print nothing and pass. An empty line would be
// found at position 0 and fail the test, so the file must have none.
TEST_F(CheckTest, TheSolutionIsNeverShown) {
  std::string accuse = dir_.Read(Named("accuse.dat"));
  Ran ran = Check();
  ASSERT_EQ(ran.status, 0) << ran.out;
  for (std::size_t start = 0, end; (end = accuse.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string item = accuse.substr(start, end - start);
    EXPECT_EQ(ran.out.find(item), std::string::npos) << item;
  }
}

// What the sysop is told about a drop file as the hosts write it.
TEST_F(CheckTest, ReportsWhatTheDropFileSays) {
  struct Case {
    std::string path;     // relative to the game directory, or absolute
    std::string content;  // written there unless empty
    std::vector<std::string> shown;
  };
  // Every case expects status 0, also the serial port, for which the report only gives advice.
  // Handle 0 is the child's standard input, here /dev/null from RunProgram, so it is no socket and
  // the report falls back to standard input and output.
  const std::vector<Case> cases = {
      {kSamples + "/synchronet-doorsys/DOOR.SYS", "",
       {"type:     DOOR.SYS", "caller:   Rob O'Malley-Jones", "minutes:  59", "ANSI:     yes",
        "line:     standard input and output"}},
      {kSamples + "/wwiv-chain/chain.txt", "", {"type:     CHAIN.TXT", "caller:   Jack O'Neill", "minutes:  59"}},
      {kSamples + "/enigma-dorinfo/DORINFO1.DEF", "",
       {"type:     DORINFO", "caller:   Night Night", "minutes:  546", "ANSI:     yes"}},
      {kSamples + "/synchronet-pcboard/PCBOARD.SYS", "", {"type:     PCBOARD.SYS", "caller:   Rob O'Malley-Jones"}},
      {"node1/door.sys", DoorSys("JOHN SMITH", "30", "NG"), {"caller:   John Smith", "minutes:  30", "ANSI:     no"}},
      {"node2/door32.sys", Door32("2", "0"),
       {"type:     DOOR32.SYS", "caller:   Gus", "minutes:  45", "comm:     type 2, handle 0, node 2",
        "line:     standard input and output (the DOOR32.SYS handle 0 is not an open socket here)"}},
      {"node3/door32.sys", Door32("1", "4"), {"give --line DEVICE for a serial port"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Cases with content are written into this test's game directory, with the node directory made
    // first. The others point at the sample files by their full path and leave those untouched.
    if (!c.content.empty()) {
      fs::create_directories(fs::path(dir_.File(c.path)).parent_path());
      dir_.Write(c.path, c.content);
    }
    Ran ran = Check({c.path});
    EXPECT_EQ(ran.status, 0) << ran.out;
    for (const std::string& shown : c.shown) EXPECT_NE(ran.out.find(shown), std::string::npos) << shown << "\n" << ran.out;
  }
}

TEST_F(CheckTest, ReportsWhereTheCallersLineIs) {
  dir_.Write("door.sys", DoorSys("Ann", "30", "GR"));
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  // The options stand before and after the drop file, and --line takes its value both as the next
  // argument and after an equals sign. When several options are given, the report joins them in
  // its own order, not that of the command line.
  const std::vector<Case> cases = {
      {{"door.sys", "--line", "stdio", "--telnet"}, "standard input and output (--line stdio), telnet protocol"},
      {{"--line", "fd:7", "door.sys"}, "descriptor 7 (--line fd:7)"},
      {{"--utf8", "--telnet", "--line", "fd:7", "door.sys"},
       "descriptor 7 (--line fd:7), telnet protocol (--telnet), UTF-8 terminal (--utf8)"},
      {{"door.sys", "--line=/dev/tty"}, "the terminal device /dev/tty (--line)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Ran ran = Check(c.args);
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find(c.shown), std::string::npos) << ran.out;
  }
}

// A door game server's boards, never their secrets.
TEST_F(CheckTest, WithRloginChecksThePeersFile) {
  Ran missing = Check({"--rlogin"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("PROBLEM  rlogin-peers: not found; every caller would be refused"), std::string::npos)
      << missing.out;

  dir_.Write("rlogin-peers", "DOVE dove-secret-1 192.0.2.0/24 2001:db8::1\nOWL owl-secret-22\n");
  ASSERT_EQ(::chmod(dir_.File("rlogin-peers").c_str(), 0644), 0);
  Ran readable = Check({"--rlogin"});
  EXPECT_EQ(readable.status, 1);
  EXPECT_NE(readable.out.find("its group or others may read or write it (mode 0644)"), std::string::npos)
      << readable.out;

  ASSERT_EQ(::chmod(dir_.File("rlogin-peers").c_str(), 0600), 0);
  if (::geteuid() == 0) {
    // Root's own directory: the door would refuse to serve; then the
    // directory's owner and the file's differ.
    Ran rootsOwn = Check({"--rlogin"});
    EXPECT_NE(rootsOwn.out.find("the game directory belongs to root"), std::string::npos) << rootsOwn.out;
    ASSERT_EQ(::chown(dir_.path().c_str(), 65534, 65534), 0);
    Ran otherOwner = Check({"--rlogin"});
    EXPECT_NE(otherOwner.out.find("rlogin-peers does not belong to the game directory's owner"), std::string::npos)
        << otherOwner.out;
    // The whole directory is the owner's, as a sysop gives it: the check,
    // run by root, works as that owner.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
  }
  // Named outright: the built programs' folder may be closed to the owner
  // that a root check works as, and the peers file is what is looked at.
  Ran good = Check({"--rlogin", "--restart", "/bin/true"});
  EXPECT_EQ(good.status, 0) << good.out;
  for (const char* shown : {"RLogin peers: rlogin-peers", "ok       board DOVE (line 1), from 192.0.2.0/24, 2001:db8::1",
                            "ok       board OWL (line 2), from any address",
                            "line:     standard input and output (the socket of inetd or systemd)"}) {
    EXPECT_NE(good.out.find(shown), std::string::npos) << shown << "\n" << good.out;
  }
  EXPECT_EQ(good.out.find("secret-"), std::string::npos) << good.out;

  dir_.Write("rlogin-peers", "DOVE dove-secret-1\nOWL dove-secret-1\n");
  Ran shared = Check({"--rlogin"});
  EXPECT_EQ(shared.status, 1);
  EXPECT_NE(shared.out.find("line 2: the secret of OWL is also DOVE's"), std::string::npos) << shared.out;
  EXPECT_EQ(shared.out.find("dove-secret-1"), std::string::npos) << shared.out;
}

// The check reads the drop file and nothing else of the call: a DOOR32.SYS
// socket and a terminal on standard input are left exactly as they were.
TEST_F(CheckTest, NeverTouchesTheCaller) {
  // pair[1] goes to the program as its caller's socket and pair[0] stays here to show whatever is
  // sent. Close-on-exec leaves the program no copy but the one on descriptor 5.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // The slave side plays the caller's terminal and the master side shows what is written to it. It
  // has to be granted and unlocked before the slave can be opened, and O_NOCTTY keeps it from
  // becoming the test's controlling terminal.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  struct termios before {};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);

  // Type 2 with handle 5 matches the place where RunProgram puts the inherited socket, so the
  // check finds a real open socket under the number in the drop file.
  dir_.Write("door32.sys", Door32("2", "5"));
  Ran ran = Check({"door32.sys"}, slave, pair[1]);
  ::close(pair[1]);
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("line:     the DOOR32.SYS socket handle 5"), std::string::npos) << ran.out;

  char byte;
  // The program has ended and the test has closed its own pair[1], so a silent line reads as its
  // end, 0. A byte sent would give 1, and an end still open somewhere would give -1.
  EXPECT_EQ(::recv(pair[0], &byte, 1, MSG_DONTWAIT), 0) << "the check sent something to the socket";
  struct termios after {};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  // The slave must still be open here: closing it first would make poll report a hang-up, and the
  // result would no longer be 0 for a terminal nobody wrote to.
  struct pollfd p = {master, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the check wrote to the terminal";
  ::close(pair[0]);
  ::close(slave);
  ::close(master);
}

// Each problem is one line of the report and one line on standard error,
// and the exit status says there were problems.
void ExpectProblem(const Ran& ran, const std::string& text) {
  // The text must follow its prefix directly, so it is matched from the start of the message,
  // though the message may go on after it. Other problems in the same report are allowed; a test
  // that wants exactly one checks the count itself.
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_NE(ran.out.find("  PROBLEM  " + text), std::string::npos) << text << "\n" << ran.out;
  EXPECT_NE(ran.err.find("sleuther --check: " + text), std::string::npos) << text << "\n" << ran.err;
  EXPECT_EQ(ran.out.find("No problems"), std::string::npos);
}

TEST_F(CheckTest, BadDropFilesAndLinesAreProblems) {
  // Well-formed apart from its 0 minutes, so it is the problem in one case below. The --line case
  // reads it too and may report more than the device, which ExpectProblem accepts.
  dir_.Write("door.sys", DoorSys("Ann", "0", "GR"));
  fs::create_directories(dir_.File("short"));
  // Two of the twenty lines, the count the message has to repeat.
  dir_.Write("short/door.sys", "COM1:\n38400\n");
  dir_.Write("door.sys.bak", "whatever");
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"nowhere/door.sys"}, "nowhere/door.sys not found or BBS type not recognized"},
      {{"door.sys.bak2"}, "door.sys.bak2 not found"},
      {{"short/door.sys"}, "short/door.sys is too short: a DOOR.SYS drop file has 20 lines, this one 2"},
      {{"door.sys"}, "the drop file gives no minutes left"},
      {{"--line", "/nonexistent/ttyS9", "door.sys"}, "--line /nonexistent/ttyS9: No such file or directory"},
      {{"--bulletins", "no-such-dir"}, "--bulletins no-such-dir: not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    ExpectProblem(Check(c.args), c.problem);
  }
}

TEST_F(CheckTest, EveryMissingFileIsAProblem) {
  for (const char* name : {"sleuther.cfg", "accuse.dat", "count.dat", "lastwin.dat", "fame.dat", "wea.dat",
                           "sus.dat", "weapon.dat", "suspect.dat", "players.dat", "TEAMS.DAT", "MESSAGES.DAT",
                           "welcome.ans", "welcome.asc", "whotext.doc", "helptwo.txt", "setup.dat"}) {
    SCOPED_TRACE(name);
    std::string kept = dir_.Read(Named(name));
    std::string stored = Named(name);
    ASSERT_TRUE(fs::remove(dir_.File(stored)));
    Ran ran = Check();
    ExpectProblem(ran, std::string(name) + ": missing");
    EXPECT_NE(ran.out.find("1 problem found."), std::string::npos) << ran.out;
    // Hints with the installed names and places (the build has no share/).
    const std::string hint = std::string(name) == "accuse.dat" ? " (sleuther-newgame or sleuther-restart makes it)"
                             : std::string(name) == "welcome.ans"
                                 ? " (sleuther-newgame DIR copies the missing ones from /usr/share/sleuther)"
                                 : "";
    if (!hint.empty()) ExpectProblem(ran, std::string(name) + ": missing" + hint);
    dir_.Write(stored, kept);
  }
}

TEST_F(CheckTest, GarbledFilesAreProblems) {
  struct Case {
    std::string file, content, problem;
  };
  // The length is given because the text begins with a zero byte, at which a plain C string would
  // end. Its escape sequence clears an ANSI terminal, and 0xff is not valid UTF-8.
  const std::string junk("\x00\xff\x1b[2J\x01\x02\"", 9);
  // The names are real but misplaced: BFH is a weapon and Dennis Dell a suspect, so a check for
  // just some known name would miss them. Sizes are one byte off: 117 = 116 + 1, 239 = 240 - 1,
  // 300 = 299 + 1. An empty TEAMS.DAT is a whole number of records, none, and needs its own
  // message.
  const std::vector<Case> cases = {
      {"sleuther.cfg", "Sysop\r\nName\r\n", "sleuther.cfg: 2 lines, the game reads 4"},
      {"sleuther.cfg", "Sysop\r\nName\r\n\r\nsixty\r\n", "sleuther.cfg: line 4, the time limit, is not a number"},
      {"accuse.dat", "Screwdriver\r\nDennis Dell\r\n", "accuse.dat: 2 lines, the game reads 3"},
      {"accuse.dat", "Spoon\r\nDennis Dell\r\nKitchen\r\n", "accuse.dat: line 1 is not one of the eleven weapon"},
      {"accuse.dat", "Screwdriver\r\nBFH\r\nKitchen\r\n", "accuse.dat: line 2 is not one of the eleven suspect"},
      {"accuse.dat", "Screwdriver\r\nDennis Dell\r\nh\r\n", "accuse.dat: line 3 is not a room of the mansion"},
      {"accuse.dat", junk + "\r\n" + junk + "\r\n" + junk + "\r\n", "accuse.dat: line 1 is not one"},
      {"count.dat", "day five\r\n", "count.dat: the day of the mystery is not a number"},
      {"lastwin.dat", "", "lastwin.dat: 0 lines, the game reads 1"},
      {"wea.dat", Grid(99, {}), "wea.dat: 99 lines, the game reads 100"},
      {"wea.dat", Grid(99, {"Dennis Dell"}), "wea.dat: line 100 holds no weapon name"},
      {"sus.dat", Grid(10, {"BFH"}) + Grid(89, {}), "sus.dat: line 11 holds no suspect name"},
      {"sus.dat", junk, "sus.dat: 1 line, the game reads 100"},
      {"weapon.dat", "BFH\r\nLarry Laserjet\r\n", "weapon.dat: line 2 holds no weapon name"},
      {"players.dat", std::string(117, '\0'), "players.dat: 117 bytes, not a whole number of 116-byte records"},
      {"TEAMS.DAT", std::string(239, ' '), "TEAMS.DAT: 239 bytes, not a whole number of 240-byte records"},
      {"TEAMS.DAT", "", "TEAMS.DAT: empty"},
      {"MESSAGES.DAT", std::string(300, ' '), "MESSAGES.DAT: 300 bytes, not a whole number of 299-byte records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    std::string kept = dir_.Read(Named(c.file));
    Replace(c.file, c.content);
    ExpectProblem(Check(), c.problem);
    // Puts the good content back, so the next case has only its own damage to report.
    Replace(c.file, kept);
  }
}

// The probe of locks across machines: one --check holds the probe lock
// while another asks for it. On one machine the locks always reach, so the
// second check is refused, which is the answer of a network file system
// whose locks work.
TEST_F(CheckTest, AHeldProbeLockIsRefusedToAnotherCheck) {
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    if (::chdir(dir_.path().c_str()) != 0) ::_exit(126);
    ::dup2(out[1], 1);
    ::execl(kSleuther.c_str(), kSleuther.c_str(), "--check", "--hold-lock", "300", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string said;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (said.find("on the other machine now.\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    struct pollfd p = {out[0], POLLIN, 0};
    if (::poll(&p, 1, 500) <= 0) continue;
    char chunk[1024];
    ssize_t got = ::read(out[0], chunk, sizeof chunk);
    if (got <= 0) break;
    said.append(chunk, static_cast<std::size_t>(got));
  }
  EXPECT_NE(said.find("Holding the probe lock on "), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(dir_.File("sleuther-check.lock")));

  // A second check on the holder's own machine proves nothing, and says so.
  Ran other = Check();
  EXPECT_EQ(other.status, 0) << other.out;
  EXPECT_NE(other.out.find("  note     locks across machines: the probe lock is held on this machine ("),
            std::string::npos)
      << other.out;
  EXPECT_EQ(other.out.find("so the locks reach across"), std::string::npos) << other.out;
  // The holder's values move on under the lock, as another machine reads them.
  const std::string probeText = dir_.Read("sleuther-check.lock");
  EXPECT_NE(probeText.find("\nboot " + game::ThisMachine().boot + "\n"), std::string::npos) << probeText;
  {
    fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    game::Freshness fresh = game::ReadFreshValues(game::RealProbeClock());
    fs::current_path(before);
    EXPECT_EQ(fresh.answer, game::Freshness::Answer::Fresh) << fresh.first << " " << fresh.last;
  }
  Ran second = Check({"--hold-lock", "5"});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("sleuther-check.lock: the probe lock is held already by "), std::string::npos) << second.err;

  // Stopped by the sysop: the lock is let go and the probe file removed.
  ::kill(holder, SIGTERM);
  int status = 0;
  ::waitpid(holder, &status, 0);
  char chunk[1024];
  for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(got));
  ::close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_NE(said.find("Stopped: the probe lock is let go.\n"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(dir_.File("sleuther-check.lock")));
}

// A probe file whose lock is granted: while its hold should last, the
// locks do not reach across (another machine's lock never got here); long
// after, it is a left-over that the check removes.
TEST_F(CheckTest, AGrantedProbeLockMeansTheLocksDoNotReachAcross) {
  // The hold times are set around this moment: 120 seconds ahead is a hold still running, 3600
  // seconds back one that is long over.
  const long long now = static_cast<long long>(std::time(nullptr));
  struct Case {
    std::string content;
    bool problem;
    std::string shown;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"host farbox\nuntil " + std::to_string(now + 120) + "\n", true,
       "  PROBLEM  locks across machines: the probe lock that farbox holds until ", false},
      {"host farbox\nuntil " + std::to_string(now - 3600) + "\n", false,
       "  note     locks across machines: a probe file that farbox held until ", true},
      // Garbled, and just written: someone is holding it now.
      {std::string("\x1b[2J\0host \x01\x02", 13), true,
       "  PROBLEM  locks across machines: the probe lock that an unknown machine holds was granted here", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    dir_.Write("sleuther-check.lock", c.content);
    Ran ran = Check();
    // Only a hold that should still last counts as a problem. The left-over is a note, so that
    // check ends with 0.
    EXPECT_EQ(ran.status, c.problem ? 1 : 0) << ran.out;
    EXPECT_NE(ran.out.find(c.shown), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find('\x1b'), std::string::npos) << "nothing of the file reaches the terminal as it is";
    EXPECT_EQ(fs::exists(dir_.File("sleuther-check.lock")), !c.removed);
    // Clears the file for the next case. Where the check has removed it already, this does
    // nothing.
    fs::remove(dir_.File("sleuther-check.lock"));
  }
}

// A lock call that fails with anything but "held by another" (as a network
// file system without its lock manager answers) is the file system's
// fault, told as such, never the retried Error 70.
TEST_F(CheckTest, AFailingLockCallIsAFailingFileSystem) {
  // RunCheck is given no directory, so the test makes the game directory the current one and goes
  // back afterwards.
  fs::path before = fs::current_path();
  fs::current_path(dir_.path());
  // Replaces the lock call within this process only, which is why the check is called directly
  // here and not started as a program. The comma expression sets errno first and then returns -1,
  // as a failing system call does.
  gamefiles::FileCalls().setLock = [](int, struct flock*) { return errno = ENOLCK, -1; };
  std::ostringstream out, err;
  door::CommandLine commandLine;
  commandLine.check = true;
  int status = game::RunCheck(commandLine, out, err);
  // Put back before the expectations, so that later tests in this process, which take locks of
  // their own, get the real call again.
  gamefiles::FileCalls() = gamefiles::RealFileCalls();
  fs::current_path(before);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.str().find("  PROBLEM  locks: "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find(": the lock call failed (No locks available): this file system's locks do not work; "
                           "keep the game directory on a local disk or a mount with working locks"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(out.str().find("locked by another program"), std::string::npos) << out.str();
}

TEST_F(CheckTest, HoldLockNeedsCheckAndAFewSeconds) {
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // 0 and 86401 lie just outside the permitted range on either side, and 1.5 is no whole number.
  // The last case ends the command line where the value should stand.
  const std::vector<Case> cases = {
      {{kSleuther, "--hold-lock", "5"}, "sleuther: --hold-lock goes with --check\n"},
      {{kSleuther, "--check", "--hold-lock", "0"}, "sleuther: --hold-lock needs a whole number of seconds from 1 to 86400\n"},
      {{kSleuther, "--check", "--hold-lock=1.5"}, "sleuther: --hold-lock needs a whole number of seconds from 1 to 86400\n"},
      {{kSleuther, "--check", "--hold-lock", "86401"}, "sleuther: --hold-lock needs a whole number of seconds from 1 to 86400\n"},
      {{kSleuther, "--check", "--hold-lock"}, "sleuther: --hold-lock needs a value\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Ran ran = RunProgram(dir_.path(), c.args);
    EXPECT_EQ(ran.status, 2);
    // Only the beginning is compared, so the program may print more after the message.
    EXPECT_EQ(ran.err.substr(0, c.said.size()), c.said);
    EXPECT_FALSE(fs::exists(dir_.File("sleuther-check.lock")));
  }
}

// Another node (here: this test) holding a file is reported, not waited for.
TEST_F(CheckTest, AFileHeldByAnotherProgramIsAProblem) {
  for (const char* name : {"players.dat", "wea.dat"}) {
    SCOPED_TRACE(name);
    gamefiles::LockedFile held;
    // The lock is held while Check runs in a process of its own. A check that waited for it would
    // run into RunProgram's 30 seconds and give status -1 instead of the expected 1.
    ASSERT_TRUE(gamefiles::LockedFile::Open(dir_.File(Named(name)), gamefiles::Sharing::Exclusive, false, held).ok());
    ExpectProblem(Check(), std::string(name) + ": locked by another program");
  }
}

// What programs killed at the wrong instant left: a temporary of a
// replacement whose writer is gone is reported (a live writer's is not),
// and the weapon of a visit that is gone goes back into wea.dat.
TEST_F(CheckTest, ReportsLeftoversOfKilledProgramsAndPutsBackTheirWeapons) {
  dir_.Write(".players.dat.4242.tmp", std::string(5000, 'p'));
  dir_.Write(".wea.dat.4343.tmp", "live");
  gamefiles::LockedFile live;
  ASSERT_TRUE(gamefiles::LockedFile::Open(dir_.File(".wea.dat.4343.tmp"), gamefiles::Sharing::Exclusive, false, live)
                  .ok());
  // The Chip Puller in the hand of a visit that was killed.
  std::vector<std::string> cells;
  std::string wea = dir_.Read(Named("wea.dat"));
  for (std::size_t at = 0, end; (end = wea.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::string cell = wea.substr(at, end - at);
    cells.push_back(cell == "Chip Puller" ? "" : cell);
  }
  dir_.Write(Named("wea.dat"), Lines(cells));
  const gamefiles::MysteryId standing = gamefiles::NewMysteryId();
  dir_.Write(gamefiles::kMysteryIdFile, gamefiles::MysteryIdFileText(standing));
  dir_.Write(".sleuther.hand.99999.1", "sleuther hand 1\n" + standing.Text() + "\nChip Puller\n");
  Ran ran = Check();
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("note     .players.dat.4242.tmp: left by a program that was killed while it replaced "
                         "players.dat"),
            std::string::npos)
      << ran.out;
  EXPECT_EQ(ran.out.find(".wea.dat.4343.tmp"), std::string::npos) << "a live writer's temporary" << ran.out;
  EXPECT_NE(ran.out.find("wea.dat: 1 weapon of visits that are gone put back"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("wea.dat: 11 weapons placed in 100 cells"), std::string::npos) << ran.out;
  EXPECT_FALSE(dir_.Exists(".sleuther.hand.99999.1"));
  EXPECT_TRUE(dir_.Exists(".players.dat.4242.tmp")) << "reported, left to the next replacement";
}


// The visits of the game directory: a record held by its visit counts as
// playing now; the record of a visit that was killed becomes its "killed"
// line in the log, once, and goes.
TEST_F(CheckTest, CountsTheVisitsPlayingNowAndLogsTheKilledOnes) {
  Ran empty = Check();
  EXPECT_NE(empty.out.find("ok       visits: none playing now"), std::string::npos) << empty.out;
  auto record = [](const std::string& player) {
    return "sleuther visit 1\n2026-12-20T12:00:00\n2026-12-20T12:07:30\nport 2\n10 5\n\"" + player + "\"\n" + player +
           "\n";
  };
  dir_.Write(".sleuther.visit.99998", record("Gone Caller"));
  dir_.Write(".sleuther.visit.99999", record("Live Caller"));
  int live = ::open(dir_.File(".sleuther.visit.99999").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(live, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(live, F_OFD_SETLK, &lock), 0);

  Ran ran = Check();
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("ok       visits: 1 playing now"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("note     visits.log: 1 visit killed without ending logged as \"killed\"; its record removed"),
            std::string::npos)
      << ran.out;
  EXPECT_FALSE(dir_.Exists(".sleuther.visit.99998"));
  EXPECT_TRUE(dir_.Exists(".sleuther.visit.99999")) << "a live visit's record stays";
  EXPECT_EQ(dir_.Read("visits.log"),
            "{\"start\": \"2026-12-20T12:00:00\", \"end\": \"2026-12-20T12:07:30\", \"player\": \"Gone Caller\", "
            "\"line\": \"port 2\", \"minutes\": 7, \"ended\": \"killed\"}\n");

  Ran again = Check();
  EXPECT_EQ(again.out.find("killed without ending"), std::string::npos) << "one line a visit" << again.out;
  EXPECT_NE(again.out.find("visits: 1 playing now"), std::string::npos) << again.out;
  ::close(live);
}

// An identity of the mystery that a kill left half made is removed and
// reported; one a live program is writing is left to it.
TEST_F(CheckTest, RemovesAHalfMadeIdentityOfAKilledProgram) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string gone = std::string(gamefiles::kMysteryIdFile) + "." + std::to_string(child) + ".tmp";
  const std::string live = std::string(gamefiles::kMysteryIdFile) + "." + std::to_string(::getpid()) + ".tmp";
  dir_.Write(gone, "sleuther mystery 1\n");
  dir_.Write(live, "sleuther mystery 1\n");
  Ran ran = Check();
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("note     " + gone + ": the mystery's identity, left half made by a program that was killed; "
                         "removed"),
            std::string::npos)
      << ran.out;
  EXPECT_EQ(ran.out.find(live), std::string::npos) << ran.out;
  EXPECT_FALSE(dir_.Exists(gone));
  EXPECT_TRUE(dir_.Exists(live));
}

}  // namespace
}  // namespace sleuther_test
