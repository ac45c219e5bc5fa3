// The built sleuinst on a real terminal: each run happens in a pane of a
// private terminal multiplexer of a fixed size, whose screen is read back
// with its colours; the files it leaves are read from the test directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/setup/ansi_screen.h"
#include "tests/support/visit_harness.h"

namespace {

using sleuther_test::AnsiScreen;
using sleuther_test::TempDir;

std::string BuildDir() {
  const char* env = std::getenv("SLEUTHER_BUILD_DIR");
  return env != nullptr && *env != '\0' ? env : SLEUTHER_BUILD_DIR;
}

std::string Sleuinst() { return BuildDir() + "/sleuinst"; }

struct Finished {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs a program with these arguments in `dir`, standard input from
// /dev/null, and collects both outputs (or sends them to /dev/null for a
// program that leaves a daemon behind holding them open).
Finished RunProgram(const std::vector<std::string>& argv, const std::string& dir = "",
                    bool collect = true) {
  int outPipe[2], errPipe[2];
  EXPECT_EQ(::pipe2(outPipe, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
  pid_t child = ::fork();
  if (child == 0) {
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(collect ? outPipe[1] : null, 1);
    ::dup2(collect ? errPipe[1] : null, 2);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  Finished result;
  auto drain = [](int fd, std::string& into) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
  };
  std::thread errReader([&] { drain(errPipe[0], result.err); });
  drain(outPipe[0], result.out);
  errReader.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool HaveTmux() { return RunProgram({"tmux", "-V"}).status == 0; }

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// One pane of a private tmux server, running a shell command in `dir`. The
// shell around it notes its own process id, the terminal's modes before and
// after the command, and the command's exit status, in files of `dir`
// (tmux itself may be slow to learn a pane's exit status).
class Pane {
 public:
  Pane(const TempDir& dir, int columns, int rows, const std::string& command)
      : dir_(dir), socket_(dir.File("tmux.sock")) {
    const std::string wrapped = "echo $$ > pane.pid; stty -a > modes-before.txt; " + command +
                                "; s=$?; stty -a > modes-after.txt; echo $s > exit-status";
    for (const char* left : {"pane.pid", "modes-before.txt", "modes-after.txt", "exit-status"}) {
      ::unlink(dir.File(left).c_str());
    }
    dir.Write("tmux.conf",
              "set -g status off\nset -g remain-on-exit on\nset -g remain-on-exit-format \"\"\n");
    // The server it starts keeps its descriptors: nothing to collect there.
    Finished started = Tmux({"-f", dir.File("tmux.conf"), "new-session", "-d", "-x",
                             std::to_string(columns), "-y", std::to_string(rows), "-c", dir.path(),
                             "env LC_ALL=C.UTF-8 LANG=C.UTF-8 sh -c " + Quoted(wrapped)},
                            false);
    EXPECT_EQ(started.status, 0);
    StartWatchdog();
  }
  ~Pane() {
    Tmux({"kill-server"}, false);
    ::close(watchdogPipe_);
    if (watchdog_ > 0) ::waitpid(watchdog_, nullptr, 0);
  }

  void Type(const std::string& literal) { Tmux({"send-keys", "-l", literal}); }
  void Press(const std::string& key) { Tmux({"send-keys", key}); }

  AnsiScreen Screen() {
    std::string captured = Tmux({"capture-pane", "-p", "-e", "-N"}).out;
    std::string stream;
    for (char c : captured) {
      if (c == '\n') stream += '\r';
      stream += c;
    }
    AnsiScreen screen(rows(), columns());
    screen.Feed(stream);
    return screen;
  }
  int rows() { return std::stoi(Format("#{pane_height}")); }
  int columns() { return std::stoi(Format("#{pane_width}")); }
  std::pair<int, int> Cursor() {
    std::istringstream in(Format("#{cursor_y} #{cursor_x}"));
    int y = 0, x = 0;
    in >> y >> x;
    return {y + 1, x + 1};
  }

  // Waits (up to a generous limit, for slow machines) until the screen
  // satisfies `ready`.
  bool WaitFor(const std::function<bool(const AnsiScreen&)>& ready) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool WaitForText(const std::string& text) {
    return WaitFor([&](const AnsiScreen& s) {
      for (int row = 1; row <= s.rows(); ++row) {
        if (s.Row(row).find(text) != std::string::npos) return true;
      }
      return false;
    });
  }
  // The command's exit status once it has ended.
  int ExitStatus() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string status = dir_.Exists("exit-status") ? dir_.Read("exit-status") : "";
      if (!status.empty() && status.back() == '\n') return std::stoi(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  bool ModesRestored() const { return dir_.Read("modes-after.txt") == dir_.Read("modes-before.txt"); }
  // The process the pane's shell started (the command), 0 when none.
  pid_t CommandProcess() const {
    std::string shell = dir_.Read("pane.pid");
    while (!shell.empty() && shell.back() == '\n') shell.pop_back();
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t child = 0;
    children >> child;
    return child;
  }

 private:
  // A test killed half-way (a timeout) must not leave the server and the
  // program behind: this child waits for the end of a pipe only this process
  // writes, and then ends the server.
  void StartWatchdog() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    watchdog_ = ::fork();
    if (watchdog_ == 0) {
      ::close(fds[1]);
      char byte;
      while (::read(fds[0], &byte, 1) != 0) {
      }
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("tmux", "tmux", "-S", socket_.c_str(), "kill-server", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    watchdogPipe_ = fds[1];
  }

  Finished Tmux(std::vector<std::string> args, bool collect = true) {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return RunProgram(args, "", collect);
  }
  std::string Format(const std::string& format) {
    std::string out = Tmux({"display-message", "-p", format}).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  const TempDir& dir_;
  std::string socket_;
  pid_t watchdog_ = -1;
  int watchdogPipe_ = -1;
};

std::string Repeat(int count, const std::string& s) {
  std::string out;
  for (int i = 0; i < count; ++i) out += s;
  return out;
}

std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

bool Blank(const AnsiScreen& screen) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (!TrimRight(screen.Row(row)).empty()) return false;
  }
  return true;
}

class SleuinstOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is needed to read the form (scripts/ensure-deps installs it)";
    dir_.Write("setup.dat", "Sysop\r\nUnknown\r\n\r\n60\r\n");
  }
  std::string Command() const { return Quoted(Sleuinst()); }
  std::unique_ptr<Pane> Start(int columns = 80, int rows = 25) {
    auto pane = std::make_unique<Pane>(dir_, columns, rows, Command());
    return pane;
  }
  std::unique_ptr<Pane> StartForm(int rows = 25) {
    auto pane = Start(80, rows);
    EXPECT_TRUE(pane->WaitForText("Installation Routine"));
    return pane;
  }
  // Q, the question answered N, and the program's end.
  void SaveAndLeave(Pane& pane) {
    pane.Type("q");
    ASSERT_TRUE(pane.WaitForText("Would you like to Create a new game of Sleuther now {Y/N}"));
    pane.Type("n");
    pane.Press("Enter");
    EXPECT_EQ(pane.ExitStatus(), 0);
  }

  TempDir dir_;
};

// The form takes rows 1 to 24: a terminal of 24 rows shows it as one of 25.
TEST_F(SleuinstOnATerminal, DrawsTheFormRowForRow) {
  for (int paneRows : {25, 24}) {
    SCOPED_TRACE(std::to_string(paneRows) + " rows");
    dir_.Write("setup.dat", "Ann\r\nBee\r\n\r\n45\r\n");
    auto pane = StartForm(paneRows);
    AnsiScreen screen = pane->Screen();

    const std::string side = " ║";
    const std::string end = "║ ";
    const std::string box = side + "    ║║";
    const std::string boxEnd = "║║░   " + end;
    // Columns 9 to 72 of a row of the inner box.
    auto inner = [&](const std::string& text) { return box + text + Blanks(64 - static_cast<int>(text.size())) + boxEnd; };
    const std::string emptyInner = inner("");
    const std::vector<std::string> rows = {
        " ╔" + Repeat(76, "═") + "╗ ",
        side + Blanks(19) + "Sleuther?  v4.01 Installation Routine" + Blanks(20) + end,
        " ╠" + Repeat(76, "═") + "╣ ",
        side + Blanks(17) + "Press Letter A-G to Edit or Q to Quit/Save" + Blanks(17) + end,
        side + Blanks(76) + end,
        side + "    ╔╦" + Repeat(64, "═") + "╦╗    " + end,
        inner(" [A] NOTHING  : This Space Reserved For Future Version"),
        emptyInner,
        inner(" [B] SysOp First Name : Ann"),
        emptyInner,
        inner(" [C] SysOp Last Name  : Bee"),
        emptyInner,
        inner(" [D] NOTHING HERE     : RESERVED"),
        emptyInner,
        emptyInner,
        emptyInner,
        inner(" [F] NOTHING HERE        : RESERVED"),
        emptyInner,
        inner(" [G] Time Limit for User (10 to 90): 45"),
        emptyInner,
        side + "    ╚╩" + Repeat(64, "═") + "╩╝░   " + end,
        side + Blanks(5) + Repeat(68, "░") + Blanks(3) + end,
        side + Blanks(76) + end,
        " ╚" + Repeat(76, "═") + "╝ ",
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(screen.Row(static_cast<int>(i) + 1), rows[i]) << "row " << i + 1;
    }

    struct Colour {
      int row, column, fg, bg;
    };
    const Colour colours[] = {
        {1, 2, 0, 7},    // frame: black on light grey
        {2, 22, 0, 7},   // the title
        {4, 20, 5, 7},   // magenta on light grey
        {6, 7, 0, 3},    // the inner box: black on cyan
        {9, 11, 4, 3},   // the letter: red on cyan
        {9, 14, 1, 3},   // the label: blue on cyan
        {9, 33, 8, 7},   // the value: dark grey on light grey
        {19, 46, 8, 7},
        {7, 75, 0, 1},   // the shadow: black on blue
        {22, 8, 0, 1},
    };
    for (const Colour& c : colours) {
      EXPECT_EQ(screen.at(c.row, c.column).fg, c.fg) << c.row << "," << c.column;
      EXPECT_EQ(screen.at(c.row, c.column).bg, c.bg) << c.row << "," << c.column;
    }
    EXPECT_EQ(pane->Cursor(), std::make_pair(22, 71));

    pane->Type("x");
    EXPECT_EQ(pane->ExitStatus(), 0);
  }
}

TEST_F(SleuinstOnATerminal, TimeLimitKeepsTenToNinetyAsTypedElseSixty) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"9", "60"}, {"91", "60"}, {"", "60"}, {"10", "10"}, {"90", "90"}, {"45abc", "45abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    ::unlink(dir_.File("sleuther.cfg").c_str());
    dir_.Write("setup.dat", "Sysop\r\nUnknown\r\n\r\n30\r\n");
    auto pane = StartForm();
    pane->Type("g");
    ASSERT_TRUE(pane->WaitFor([](const AnsiScreen& s) { return s.at(19, 46).bg == 1; }));
    if (*c.typed != '\0') pane->Type(c.typed);
    pane->Press("Enter");
    const std::string shown = std::string(c.stored) + "  ";
    ASSERT_TRUE(pane->WaitFor([&](const AnsiScreen& s) {
      return s.Text(19, 46, static_cast<int>(shown.size())) == shown && s.at(19, 46).bg == 7;
    }));
    SaveAndLeave(*pane);
    EXPECT_EQ(dir_.Read("sleuther.cfg"), std::string("Sysop\r\nUnknown\r\n\r\n") + c.stored + "\r\n");
  }
}

TEST_F(SleuinstOnATerminal, QuitWithoutEditsCopiesSetupLinesAndEveryRunStartsFromThem) {
  dir_.Write("setup.dat", "First\nLast\nthird, \"as read\"\n75\n");
  {
    auto pane = StartForm();
    pane->Type("q");
    ASSERT_TRUE(pane->WaitForText("Have successfully created the SLEUTHER.CFG control file."));
    AnsiScreen screen = pane->Screen();
    EXPECT_EQ(TrimRight(screen.Row(1)), "");
    EXPECT_EQ(TrimRight(screen.Row(2)), "Have successfully created the SLEUTHER.CFG control file.");
    EXPECT_EQ(TrimRight(screen.Row(4)), "Would you like to Create a new game of Sleuther now {Y/N}");
    EXPECT_EQ(screen.at(2, 1).fg, 8);
    EXPECT_EQ(screen.at(2, 1).bg, 7);
    pane->Type("N");
    pane->Press("Enter");
    EXPECT_EQ(pane->ExitStatus(), 0);
    EXPECT_TRUE(Blank(pane->Screen()));
    EXPECT_TRUE(pane->ModesRestored());
  }
  EXPECT_EQ(dir_.Read("sleuther.cfg"), "First\r\nLast\r\nthird, \"as read\"\r\n75\r\n");

  // An edited and saved name is not what the next run starts from.
  {
    auto pane = StartForm();
    pane->Type("b");
    pane->Type("Zed");
    pane->Press("Enter");
    ASSERT_TRUE(pane->WaitForText("First Name : Zed"));
    SaveAndLeave(*pane);
  }
  EXPECT_EQ(dir_.Read("sleuther.cfg"), "Zed\r\nLast\r\nthird, \"as read\"\r\n75\r\n");
  auto pane = StartForm();
  EXPECT_TRUE(pane->WaitForText("First Name : First"));
  pane->Type("X");
  EXPECT_EQ(pane->ExitStatus(), 0);
}

TEST_F(SleuinstOnATerminal, XAfterEditsWritesNothing) {
  dir_.Write("SLEUTHER.CFG", "Old\r\nName\r\n\r\n90\r\n");
  auto pane = StartForm();
  pane->Type("c");
  pane->Type("Changed");
  pane->Press("Enter");
  ASSERT_TRUE(pane->WaitForText("Last Name  : Changed"));
  pane->Type("x");
  EXPECT_EQ(pane->ExitStatus(), 0);
  EXPECT_TRUE(Blank(pane->Screen()));
  EXPECT_TRUE(pane->ModesRestored());
  EXPECT_EQ(dir_.Read("SLEUTHER.CFG"), "Old\r\nName\r\n\r\n90\r\n");
  EXPECT_FALSE(dir_.Exists("sleuther.cfg"));
}

TEST_F(SleuinstOnATerminal, YesHandsOverToRestartAfterAskingAgainForOtherAnswers) {
  dir_.Write("restart", "#!/bin/sh\necho ran > restart-ran\n");
  ASSERT_EQ(::chmod(dir_.File("restart").c_str(), 0755), 0);
  dir_.Write("Sleuther.Cfg", "Old\r\nName\r\n\r\n90\r\n");
  auto pane = StartForm();
  pane->Type("q");
  ASSERT_TRUE(pane->WaitForText("{Y/N}"));
  pane->Type("maybe");
  pane->Press("Enter");
  ASSERT_TRUE(pane->WaitFor([](const AnsiScreen& s) {
    return s.Row(5).find("Would you like to Create a new game of Sleuther now {Y/N}") == 0;
  }));
  EXPECT_FALSE(dir_.Exists("restart-ran"));
  pane->Type("y");
  pane->Press("Enter");
  EXPECT_EQ(pane->ExitStatus(), 0);
  EXPECT_TRUE(pane->ModesRestored());
  EXPECT_EQ(dir_.Read("restart-ran"), "ran\n");
  // The existing file, whatever the case of its name, is the one replaced.
  EXPECT_EQ(dir_.Read("Sleuther.Cfg"), "Sysop\r\nUnknown\r\n\r\n60\r\n");
  EXPECT_FALSE(dir_.Exists("sleuther.cfg"));
}

// restart, started in sleuinst's place, tells the sysop on the terminal
// why no new mystery was made, and the exit status says so.
TEST_F(SleuinstOnATerminal, AFailedRestartIsReportedWithItsStatus) {
  dir_.Write("restart", "#!/bin/sh\necho 'restart: players.dat: locked by another node' >&2\nexit 1\n");
  ASSERT_EQ(::chmod(dir_.File("restart").c_str(), 0755), 0);
  auto pane = StartForm();
  pane->Type("q");
  ASSERT_TRUE(pane->WaitForText("{Y/N}"));
  pane->Type("y");
  pane->Press("Enter");
  EXPECT_EQ(pane->ExitStatus(), 1);
  EXPECT_TRUE(pane->ModesRestored());
  EXPECT_TRUE(pane->WaitForText("restart: players.dat: locked by another node"));
}

TEST_F(SleuinstOnATerminal, RefusesATerminalSmallerThanTheForm) {
  const std::pair<int, int> sizes[] = {{79, 24}, {80, 23}};
  for (auto [columns, rows] : sizes) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    auto pane = Start(columns, rows);
    EXPECT_NE(pane->ExitStatus(), 0);
    AnsiScreen screen = pane->Screen();
    std::string all;
    // Rows joined as they are, so a message wrapped at the edge reads on.
    for (int row = 1; row <= rows; ++row) all += screen.Row(row);
    EXPECT_NE(all.find("80 x 24"), std::string::npos) << all;
    EXPECT_EQ(all.find("Installation Routine"), std::string::npos);
  }
  EXPECT_FALSE(dir_.Exists("sleuther.cfg"));
}

// A stop signal ends the program with the terminal's modes back as they were;
// Ctrl-C on the raw keyboard is only a key.
TEST_F(SleuinstOnATerminal, RestoresTheTerminalWhenStoppedBySignal) {
  auto pane = StartForm();
  pane->Press("C-c");
  pane->Type("e");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(pane->WaitForText("Installation Routine"));
  pid_t program = pane->CommandProcess();
  ASSERT_GT(program, 0);
  ASSERT_EQ(::kill(program, SIGTERM), 0);
  EXPECT_EQ(pane->ExitStatus(), 128 + SIGTERM);
  EXPECT_TRUE(pane->ModesRestored());
  // Cleared, but for the shell's own note of how its command ended.
  AnsiScreen after = pane->Screen();
  EXPECT_EQ(TrimRight(after.Row(1)), "Terminated");
  for (int row = 2; row <= after.rows(); ++row) EXPECT_EQ(TrimRight(after.Row(row)), "") << row;
  EXPECT_FALSE(dir_.Exists("sleuther.cfg"));
}

TEST(SleuinstWithoutATerminal, ReportsSetupFileAndTerminalProblemsOnOneLine) {
  struct Case {
    const char* why;
    const char* setupDat;  // null: no file
    const char* mentions;
  };
  const Case cases[] = {
      {"no setup.dat", nullptr, "setup.dat"},
      {"setup.dat of three lines", "Sysop\r\nUnknown\r\n\r\n", "setup.dat"},
      {"not a terminal", "Sysop\r\nUnknown\r\n\r\n60\r\n", "terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    if (c.setupDat != nullptr) dir.Write("setup.dat", c.setupDat);
    Finished run = RunProgram({Sleuinst()}, dir.path());
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("sleuinst: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    EXPECT_FALSE(dir.Exists("sleuther.cfg"));
  }
}

TEST(SleuinstWithoutATerminal, HelpVersionAndUnknownArguments) {
  Finished help = RunProgram({Sleuinst(), "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: sleuinst"), std::string::npos);
  Finished version = RunProgram({Sleuinst(), "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("sleuinst ", 0), 0u) << version.out;
  Finished wrong = RunProgram({Sleuinst(), "--frobnicate"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--frobnicate"), std::string::npos);
}

}  // namespace
