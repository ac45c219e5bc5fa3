// The built sleuther run the way the BBS hosts run it, each playing a short
// visit to its end (welcome, start-up, Q): the drop file in the host's own
// form with the caller on a cooked pseudo-terminal as standard input and
// output; a socket handed over by DOOR32.SYS; and a raw telnet connection on
// the loopback, with socat as the listening host and Debian's telnet as the
// caller's client.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gamefiles/records.h"
#include "tests/support/child_processes.h"
#include "tests/support/visit_harness.h"

namespace sleuther_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kSleuther = std::string(SLEUTHER_BUILD_DIR) + "/sleuther";
const std::string kSamples = std::string(SLEUTHER_SAMPLES_DIR) + "/dropfiles";

std::string FileBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A pseudo-terminal of 80 x 24 in its normal cooked modes, as a host makes
// one for a door.
bool OpenPseudoTerminal(int& master, int& slave) {
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
  struct winsize size = {24, 80, 0, 0};
  ::ioctl(master, TIOCSWINSZ, &size);
  slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return slave >= 0;
}

// The caller's end of the line: what arrives, and keys to send.
class CallerEnd {
 public:
  explicit CallerEnd(int fd) : fd_(fd) {}
  bool Read(int ms) {
    bool any = false;
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!closed_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) break;
      struct pollfd p = {fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char chunk[4096];
      ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got <= 0) {
        closed_ = true;
        break;
      }
      output_.append(chunk, static_cast<std::size_t>(got));
      any = true;
    }
    return any;
  }
  // Reads until the line is quiet for `quietMs`.
  void Settle(int quietMs) {
    auto until = Clock::now() + std::chrono::seconds(20);
    while (Read(quietMs) && Clock::now() < until) {
    }
  }
  bool WaitFor(const std::string& text, std::size_t from, int seconds) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (output_.find(text, from) == std::string::npos) {
      if (closed_ || Clock::now() > until) return false;
      Read(100);
    }
    return true;
  }
  void Send(const std::string& keys) {
    ASSERT_EQ(::write(fd_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  const std::string& output() const { return output_; }
  std::size_t mark() const { return output_.size(); }
  bool closed() const { return closed_; }

 private:
  int fd_;
  bool closed_ = false;
  std::string output_;
};

// C at every pause and N at every question until the menu stands on the
// screen; a key goes out only while the door is quiet and not at the menu.
::testing::AssertionResult UntilMenu(CallerEnd& caller) {
  std::size_t from = caller.mark();
  for (int round = 0; round < 20; ++round) {
    caller.Settle(400);
    std::string screen = caller.output().substr(from);
    if (screen.find("Please Choose a Key") != std::string::npos) return ::testing::AssertionSuccess();
    if (caller.closed()) return ::testing::AssertionFailure() << "the line closed before the menu:\n" << caller.output();
    std::size_t question = screen.rfind("Y/N]");
    std::size_t pause = screen.rfind("ontinue.");
    bool yesNo = question != std::string::npos && (pause == std::string::npos || question > pause);
    from = caller.mark();
    caller.Send(yesNo ? "N" : "C");
  }
  return ::testing::AssertionFailure() << "no menu came:\n" << caller.output();
}

// The caller's part of a short visit: the welcome screen and the start-up
// to the menu, then Q. True when the game said goodbye.
::testing::AssertionResult PlayShortVisit(CallerEnd& caller) {
  ::testing::AssertionResult atMenu = UntilMenu(caller);
  if (!atMenu) return atMenu;
  std::size_t mark = caller.mark();
  caller.Send("Q");
  if (!caller.WaitFor("Saving Data", mark, 10)) {
    return ::testing::AssertionFailure() << "no \"Saving Data\" after Q:\n" << caller.output().substr(mark);
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> SavedNames(const fs::path& game) {
  std::string bytes = FileBytes(game / "players.dat");
  std::vector<std::string> names;
  for (std::size_t at = 0; at + gamefiles::PlayerRecord::kSize <= bytes.size(); at += gamefiles::PlayerRecord::kSize) {
    std::array<std::uint8_t, gamefiles::PlayerRecord::kSize> raw{};
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(bytes[at + i]);
    names.push_back(gamefiles::Trimmed(gamefiles::PlayerRecord::Decode(raw).PlayerName));
  }
  return names;
}

// The lines of a DOOR32.SYS as Mystic and Maximus write them for a telnet
// caller: comm type 2 and the socket's descriptor.
std::string Door32(int handle, const std::string& lineEnd) {
  std::string text;
  for (const std::string& line : {std::string("2"), std::to_string(handle), std::string("38400"),
                                  std::string("Harbour Light BBS"), std::string("12"), std::string("Margaret Hale"),
                                  std::string("Tidewalker"), std::string("20"), std::string("42"), std::string("1"),
                                  std::string("3")}) {
    text += line + lineEnd;
  }
  return text;
}

// One game directory from sleuther-newgame for the suite; each visit plays
// on its own copy, so every caller is new there.
class HostsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    made_ = new TempDir;
    std::string script = std::string(SLEUTHER_SOURCE_DIR) + "/scripts/sleuther-newgame";
    std::string command = script + " --data " + SLEUTHER_SOURCE_DIR + "/data --restart " + SLEUTHER_BUILD_DIR +
                          "/restart " + made_->File("game") + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete made_;
    made_ = nullptr;
  }
  void SetUp() override { FreshGame(); }
  void FreshGame() const {
    fs::remove_all(game());
    fs::copy(made_->File("game"), game(), fs::copy_options::recursive);
  }
  fs::path game() const { return fs::path(dir_.path()) / "game"; }
  fs::path node() const { return fs::path(dir_.path()) / "node1"; }
  std::string Errors() const { return FileBytes(fs::path(dir_.path()) / "sleuther.stderr"); }
  int ErrorLog() const {
    return ::open((fs::path(dir_.path()) / "sleuther.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }

  TempDir dir_;
  static TempDir* made_;
};
TempDir* HostsTest::made_ = nullptr;

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Synchronet (native program, standard I/O), ENiGMA (io: stdio), WWIV
// (STDIO) and Mystic on Linux give the door a pseudo-terminal in its normal
// cooked modes and the path of the drop file they wrote. WWIV and Mystic run
// the command line through /bin/sh, so the guides change into the game
// directory there.
TEST_F(HostsTest, DropFileAndTheCallerOnACookedPseudoTerminal) {
  struct Case {
    const char* host;
    std::string content;   // the drop file as the host writes it
    std::string dropFile;  // the name the host gives it
    enum { Stdio, Shell, Line } how;  // Shell: "cd GAME && exec sleuther DROPFILE" run by
                                      // /bin/sh; Line: --line naming the terminal
    std::string name;      // the player the visit saves
  };
  const std::string doorSys = FileBytes(kSamples + "/synchronet-doorsys/DOOR.SYS");
  const std::vector<Case> cases = {
      {"Synchronet", doorSys, "DOOR.SYS", Case::Stdio, "Rob O'Malley-Jones"},
      {"Synchronet, lower-case name", doorSys, "door.sys", Case::Stdio, "Rob O'Malley-Jones"},
      {"ENiGMA, DOOR", WithCrLf(doorSys), "DOOR.SYS", Case::Stdio, "Rob O'Malley-Jones"},
      {"ENiGMA, DORINFO", FileBytes(kSamples + "/enigma-dorinfo/DORINFO1.DEF"), "DORINFO1.DEF", Case::Stdio,
       "Night Night"},
      {"WWIV", FileBytes(kSamples + "/wwiv-chain/chain.txt"), "chain.txt", Case::Shell, "Jack O'Neill"},
      // Mystic on Linux relays the call itself; its handle is no socket here.
      {"Mystic", Door32(1, "\r\n"), "door32.sys", Case::Shell, "Tidewalker"},
      // A line of its own, as a serial port is given: --line DEVICE.
      {"--line", doorSys, "door.sys", Case::Line, "Rob O'Malley-Jones"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    FreshGame();
    fs::path dropFile = node() / c.dropFile;
    WriteFile(dropFile, c.content);
    std::vector<std::string> command = {kSleuther, dropFile.string()};
    std::string where = game().string();
    if (c.how == Case::Shell) {
      command = {"/bin/sh", "-c", "cd " + game().string() + " && exec " + kSleuther + " " + dropFile.string()};
      where = node().string();
    }

    int master = -1, slave = -1;
    ASSERT_TRUE(OpenPseudoTerminal(master, slave));
    struct termios cooked {};
    ASSERT_EQ(::tcgetattr(slave, &cooked), 0);
    ASSERT_TRUE(cooked.c_lflag & ICANON);
    int log = ErrorLog();
    int nothingIn = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    std::vector<std::pair<int, int>> fds = {{slave, 0}, {slave, 1}, {log, 2}};
    if (c.how == Case::Line) {
      command.insert(command.begin() + 1, {"--line", ::ptsname(master)});
      fds = {{nothingIn, 0}, {nothingIn, 1}, {log, 2}};
    }
    {
      Process door(where, command, fds, c.how != Case::Line);
      CallerEnd caller(master);
      EXPECT_TRUE(PlayShortVisit(caller));
      EXPECT_EQ(door.Wait(10), 0) << Errors();
    }
    // The terminal is handed back to the host as it came.
    struct termios after {};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, cooked.c_lflag);
    EXPECT_EQ(after.c_iflag, cooked.c_iflag);
    EXPECT_EQ(after.c_oflag, cooked.c_oflag);
    ::close(nothingIn);
    ::close(log);
    ::close(slave);
    ::close(master);
    EXPECT_EQ(SavedNames(game()), std::vector<std::string>{c.name});
  }
}

// Maximus (xtern_door32) and Synchronet (I/O Method Socket) hand over the
// caller's connected socket and name its descriptor in DOOR32.SYS; the door
// talks on it alone.
TEST_F(HostsTest, ASocketHandedOverByDoor32) {
  struct Case {
    const char* host;
    bool tcp;             // a loopback TCP connection, else a socket pair
    std::string name;     // of the drop file
    std::string lineEnd;
    bool telnet;          // the socket carries telnet: --telnet
    bool throughShell;    // "cd GAME && exec sleuther ..." run by /bin/sh
  };
  const std::vector<Case> cases = {
      {"Maximus, xtern_door32", true, "door32.sys", "\r\n", true, true},
      {"Synchronet, I/O Method Socket", false, "DOOR32.SYS", "\n", true, false},
      {"a socket without telnet", false, "door32.sys", "\r\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    FreshGame();
    int ours = -1, theirs = -1;
    if (c.tcp) {
      ASSERT_TRUE(ConnectedTcpPair(ours, theirs));
    } else {
      int pair[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      ours = pair[0];
      theirs = pair[1];
    }
    ASSERT_GE(theirs, 0);
    const int handle = 7;
    fs::path dropFile = node() / c.name;
    WriteFile(dropFile, Door32(handle, c.lineEnd));

    int nothingIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int stdoutPipe[2];
    ASSERT_EQ(::pipe2(stdoutPipe, O_CLOEXEC), 0);
    int log = ErrorLog();
    std::string options = c.telnet ? " --telnet " : " ";
    std::vector<std::string> command = {kSleuther, dropFile.string()};
    if (c.telnet) command.insert(command.begin() + 1, "--telnet");
    std::string where = game().string();
    if (c.throughShell) {
      command = {"/bin/sh", "-c", "cd " + game().string() + " && exec " + kSleuther + options + dropFile.string()};
      where = node().string();
    }
    {
      Process door(where, command, {{nothingIn, 0}, {stdoutPipe[1], 1}, {log, 2}, {theirs, handle}});
      ::close(theirs);
      ::close(stdoutPipe[1]);
      CallerEnd caller(ours);
      EXPECT_TRUE(PlayShortVisit(caller));
      EXPECT_EQ(door.Wait(10), 0) << Errors();
      caller.Settle(200);
      EXPECT_TRUE(caller.closed()) << "the socket stayed open after the visit";
      // With --telnet the door asks for character mode (WILL ECHO, WILL
      // SUPPRESS-GO-AHEAD); without it no telnet command is sent.
      bool negotiated = caller.output().find("\xff\xfb\x01") != std::string::npos &&
                        caller.output().find("\xff\xfb\x03") != std::string::npos;
      EXPECT_EQ(negotiated, c.telnet);
    }
    char byte;
    EXPECT_EQ(::read(stdoutPipe[0], &byte, 1), 0) << "the door wrote to standard output";
    ::close(stdoutPipe[0]);
    ::close(nothingIn);
    ::close(log);
    ::close(ours);
    EXPECT_EQ(SavedNames(game()), std::vector<std::string>{"Tidewalker"});
  }
}


// A host that hands the door the raw TCP connection: the caller's own
// telnet client negotiates with the door itself.
TEST_F(HostsTest, TelnetClientOnALoopbackConnection) {
  for (const char* tool : {"socat", "telnet"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed (scripts/ensure-deps installs it)";
  }
  fs::path dropFile = node() / "door.sys";
  WriteFile(dropFile, FileBytes(kSamples + "/synchronet-doorsys/DOOR.SYS"));
  int port = FreePort();
  int log = ErrorLog();
  int nothingIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // nofork: socat becomes sleuther, on the accepted connection.
  Process host(game().string(),
               {"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                "EXEC:" + kSleuther + " --telnet --line stdio " + dropFile.string() + ",nofork"},
               {{nothingIn, 0}, {log, 1}, {log, 2}});
  auto until = Clock::now() + std::chrono::seconds(10);
  while (!Listening(port) && Clock::now() < until) ::usleep(20000);
  ASSERT_TRUE(Listening(port)) << Errors();

  int master = -1, slave = -1;
  ASSERT_TRUE(OpenPseudoTerminal(master, slave));
  {
    Process client(dir_.path(), {"/usr/bin/telnet", "127.0.0.1", std::to_string(port)},
                   {{slave, 0}, {slave, 1}, {slave, 2}}, true);
    ::close(slave);
    CallerEnd caller(master);
    ASSERT_TRUE(caller.WaitFor("Connected to", 0, 10)) << caller.output();
    // Keys typed without Enter reach the door only once its negotiation has
    // put the client into character mode.
    EXPECT_TRUE(PlayShortVisit(caller));
    EXPECT_EQ(host.Wait(10), 0) << Errors();
    EXPECT_TRUE(caller.WaitFor("Connection closed by foreign host", 0, 10)) << caller.output();
    EXPECT_EQ(client.Wait(10), 0);
  }
  ::close(master);
  ::close(nothingIn);
  ::close(log);
  EXPECT_EQ(SavedNames(game()), std::vector<std::string>{"Rob O'Malley-Jones"});
}

// Whether `bytes` (telnet commands taken out) is well-formed UTF-8.
bool WellFormedUtf8(const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 255 && i + 1 < bytes.size()) {
      i += static_cast<unsigned char>(bytes[i + 1]) >= 251 ? 3 : 2;
      continue;
    }
    std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// A telnet caller whose terminal speaks UTF-8, on a TCP connection handed
// over with --telnet --utf8: the screens arrive as UTF-8 (the welcome
// screen's frames as box-drawing characters), and a note typed in UTF-8,
// with a SYNCH in the middle of a line, is stored in code page 437 with no
// key lost.
TEST_F(HostsTest, AUtf8TelnetCallerOnATcpConnection) {
  int ours = -1, theirs = -1;
  ASSERT_TRUE(ConnectedTcpPair(ours, theirs));
  const int handle = 7;
  fs::path dropFile = node() / "door.sys";
  WriteFile(dropFile, FileBytes(kSamples + "/synchronet-doorsys/DOOR.SYS"));
  int nothingIn = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int log = ErrorLog();
  {
    Process door(game().string(),
                 {kSleuther, "--telnet", "--utf8", "--line", "fd:" + std::to_string(handle), dropFile.string()},
                 {{nothingIn, 0}, {nothingIn, 1}, {log, 2}, {theirs, handle}});
    ::close(theirs);
    CallerEnd caller(ours);
    ASSERT_TRUE(UntilMenu(caller));
    // The welcome screen's double frame, as UTF-8.
    EXPECT_NE(caller.output().find("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90"), std::string::npos);

    std::size_t from = caller.mark();
    caller.Send("L");
    ASSERT_TRUE(caller.WaitFor("ENTER/RETURN ", from, 10)) << caller.output().substr(from);
    caller.Send("ALL\r");
    ASSERT_TRUE(caller.WaitFor("TO: ", from, 10)) << caller.output().substr(from);
    caller.Settle(300);
    // "ab", a SYNCH (IAC, then the data mark as urgent data), "xy".
    from = caller.mark();
    caller.Send("Zo\xc3\xab ab\xff");
    ::usleep(20000);
    ASSERT_EQ(::send(ours, "\xf2", 1, MSG_OOB), 1);
    ::usleep(20000);
    caller.Send("xy\r");
    EXPECT_TRUE(caller.WaitFor("Zo\xc3\xab abxy", from, 10)) << caller.output().substr(from);  // the echo
    caller.Settle(300);
    caller.Send("a\xe2\x82\xac" "b\r");  // the euro sign has no code page 437 form
    caller.Settle(300);
    caller.Send("\r");
    ASSERT_TRUE(caller.WaitFor("Send this message? {Y/N}", from, 10)) << caller.output().substr(from);
    caller.Send("Y");
    ASSERT_TRUE(UntilMenu(caller));
    from = caller.mark();
    caller.Send("Q");
    EXPECT_TRUE(caller.WaitFor("Saving Data", from, 10)) << caller.output().substr(from);
    EXPECT_EQ(door.Wait(10), 0) << Errors();
    caller.Settle(200);
    EXPECT_TRUE(WellFormedUtf8(caller.output()));
  }
  ::close(nothingIn);
  ::close(log);
  ::close(ours);

  std::string bytes;  // the file's name is found in any case, as the door finds it
  for (const auto& entry : fs::directory_iterator(game())) {
    std::string name = entry.path().filename().string();
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (name == "MESSAGES.DAT") bytes = FileBytes(entry.path());
  }
  std::vector<gamefiles::MessageRecord> notes;
  for (std::size_t at = 0; at + gamefiles::MessageRecord::kSize <= bytes.size(); at += gamefiles::MessageRecord::kSize) {
    std::array<std::uint8_t, gamefiles::MessageRecord::kSize> raw{};
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(bytes[at + i]);
    gamefiles::MessageRecord note = gamefiles::MessageRecord::Decode(raw);
    if (gamefiles::Trimmed(note.Recipient) == "All") notes.push_back(note);
  }
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(gamefiles::Trimmed(notes[0].TextLine1), "Zo\x89 abxy");
  EXPECT_EQ(gamefiles::Trimmed(notes[0].TextLine2), "ab");
  EXPECT_EQ(gamefiles::Trimmed(notes[0].Sender), "Rob O'Malley-Jones");
}

// A win with --bulletins on the command line, as a host's guide adds it:
// the bulletins are there when the caller is back at the BBS.
TEST_F(HostsTest, AWinWritesTheBulletins) {
  fs::path bulletins = fs::path(dir_.path()) / "bulletins";
  fs::create_directories(bulletins);
  // The murder room is the Foyer, where a new player starts.
  WriteFile(game() / "accuse.dat", "Screwdriver\r\nDennis Dell\r\nFoyer\r\n");
  fs::path dropFile = node() / "DOOR.SYS";
  WriteFile(dropFile, FileBytes(kSamples + "/synchronet-doorsys/DOOR.SYS"));
  int master = -1, slave = -1;
  ASSERT_TRUE(OpenPseudoTerminal(master, slave));
  int log = ErrorLog();
  {
    Process door(game().string(), {kSleuther, "--bulletins", bulletins.string(), dropFile.string()},
                 {{slave, 0}, {slave, 1}, {log, 2}}, true);
    CallerEnd caller(master);
    ASSERT_TRUE(UntilMenu(caller));
    // Each step: send the keys, then wait for the text they bring, after
    // the text of the step before.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"M", "<Y/N>"},
        {"Y", "ontinue."},  // after the list of suspects
        {"C", "Suspect --- "},
        {"Dennis Dell\r", "ontinue."},
        {"C", "ontinue."},  // after the list of weapons
        {"C", "Weapon --- "},
        {"Screwdriver\r", "ontinue."},
        {"C", "YOU HAVE SOLVED THE MURDER"},
        {"", "ontinue."},
        {"C", "Returning to bbs"},
    };
    std::size_t from = caller.mark();
    for (const auto& [keys, expect] : steps) {
      if (!keys.empty()) caller.Send(keys);
      ASSERT_TRUE(caller.WaitFor(expect, from, 20))
          << "after " << keys << ": " << expect << "\n" << caller.output().substr(from);
      from = caller.output().find(expect, from) + expect.size();
    }
    EXPECT_EQ(door.Wait(20), 0) << Errors();
  }
  ::close(log);
  ::close(slave);
  ::close(master);
  EXPECT_NE(FileBytes(bulletins / "hall-of-fame.txt").find("Rob O'Malley-Jones"), std::string::npos)
      << FileBytes(bulletins / "hall-of-fame.txt");
  EXPECT_TRUE(fs::is_regular_file(bulletins / "hall-of-fame.ans"));
  EXPECT_TRUE(fs::is_regular_file(bulletins / "hall-of-fame.json"));
}

// The daily run as cron starts it: no terminal, no input, the command line
// of the guide through /bin/sh.
TEST_F(HostsTest, NightlyAsCronRunsIt) {
  fs::path bulletins = fs::path(dir_.path()) / "bulletins";
  fs::create_directories(bulletins);
  // A one-line list has nothing at any drawn entry: the House Detective
  // cannot win and start a new mystery at day 1 (one night in a hundred).
  WriteFile(game() / "weapon.dat", "BFH\r\n");
  std::string before = FileBytes(game() / "count.dat");
  int nothingIn = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int log = ErrorLog();
  {
    Process cron(dir_.path(),
                 {"/bin/sh", "-c",
                  "cd " + game().string() + " && " + SLEUTHER_BUILD_DIR + "/nightly --bulletins " +
                      bulletins.string() + " >/dev/null"},
                 {{nothingIn, 0}, {nothingIn, 1}, {log, 2}});
    EXPECT_EQ(cron.Wait(30), 0) << Errors();
  }
  ::close(nothingIn);
  ::close(log);
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(std::stoi(FileBytes(game() / "count.dat")), std::stoi(before) + 1);
  for (const char* name : {"hall-of-fame.ans", "hall-of-fame.txt", "hall-of-fame.json"}) {
    EXPECT_TRUE(fs::is_regular_file(bulletins / name)) << name;
  }
}

}  // namespace
}  // namespace sleuther_test
