// The built sleuther as a door game server: started per connection by
// systemd's own systemd-socket-activate (--accept --inetd, as the installed
// socket unit does), with callers on this test's own RLogin client and on
// Debian's rlogin; a hang-up; a refused caller who changes nothing; and the
// installed units as systemd-analyze reads them.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gamefiles/records.h"
#include "tests/support/child_processes.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scripted_caller.h"

namespace sleuther_test {
namespace {

using Steady = std::chrono::steady_clock;

const std::string kSleuther = std::string(SLEUTHER_BUILD_DIR) + "/sleuther";
// The secret alone tells the door which board a caller comes from, so the two must differ for the
// tests that expect @DOVE and @OWL.
const std::string kDoveSecret = "dove-secret-1", kOwlSecret = "owl-secret-22";
// Far above the second the door takes to see a hang-up.
constexpr double kEndBoundSeconds = 5.0;
constexpr uid_t kNobody = 65534;

// A zero byte, then three strings that each end in a zero byte: Handshake("s", "Jane", "ansi") is
// 1 + 2 + 5 + 5 = 13 bytes. The zeros are added as characters because a "\0" literal would append
// nothing. The tests pass the board's secret as `client` and the player's name as `server`.
std::string Handshake(const std::string& client, const std::string& server, const std::string& terminal) {
  return std::string(1, '\0') + client + '\0' + server + '\0' + terminal + '\0';
}

// The length is given because the bytes hold zeros: built from the literal alone, the string would
// stop after its first 4 bytes.
const std::string kWindowSize = std::string("\xff\xffss\x00\x18\x00\x50\x00\x00\x00\x00", 12);

// A game directory that serves two boards. The door will not serve callers
// as root: run by root, the directory belongs to nobody, whom the door
// becomes.
void MakeServer(GameDir& dir) {
  dir.Write("rlogin-peers", "# two boards\nDOVE " + kDoveSecret + " 127.0.0.0/8\nOWL " + kOwlSecret + "\n");
  ASSERT_EQ(::chmod(dir.File("rlogin-peers").c_str(), 0600), 0);
  if (::geteuid() == 0) {
    // This comes after the peers file is written so that -R hands over that file too. Numeric ids
    // need no lookup of a user or group name.
    ASSERT_EQ(RunProgram("/", {"chown", "-R", std::to_string(kNobody) + ":" + std::to_string(kNobody), dir.path()}).status, 0);
  }
}

// Returns a connected, blocking socket that the caller must close, or -1 when nothing accepts on
// the port.
int Connect(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// Waits at most 500 times 10 ms, about 5 seconds. The last call decides, so a port that opens
// during the final pause still counts.
bool WaitListening(int port) {
  for (int i = 0; i < 500 && !Listening(port); ++i) ::usleep(10000);
  return Listening(port);
}

// Keeps the order of the player records, which the tests compare as well as the names.
std::vector<std::string> PlayerNames(const GameDir& dir) {
  std::vector<std::string> names;
  for (const gamefiles::PlayerRecord& p : dir.Players()) names.push_back(gamefiles::Trimmed(p.PlayerName));
  return names;
}

// Every file of the directory and its bytes.
std::map<std::string, std::string> Snapshot(const GameDir& dir) {
  std::map<std::string, std::string> files;
  // A directory that cannot be opened gives an empty map. Hidden files are included; owners, modes
  // and times are not recorded.
  if (DIR* d = ::opendir(dir.path().c_str())) {
    while (struct dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") files[name] = dir.Read(name);
    }
    ::closedir(d);
  }
  return files;
}

// Each test gets a game directory, a port and a listening systemd-socket-activate of its own,
// which starts one door for each connection. The doors' standard error gathers in sysop.txt, where
// the tests look for what the sysop is told.
class RloginServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves out the test's body, but TearDown still runs.
    if (!HaveProgram("systemd-socket-activate")) GTEST_SKIP() << "systemd-socket-activate (Debian's systemd) is missing";
    MakeServer(dir);
    port = FreePort();
    // Opened after MakeServer has changed the owners, so under root this file stays root's. The
    // door needs no right to open it, as it inherits the descriptor.
    log = ::open(dir.File("sysop.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // With exec the shell is replaced, so the process held in `server` is systemd-socket-activate
    // itself and not a shell around it.
    server = std::make_unique<Process>(
        dir.path(),
        std::vector<std::string>{"/bin/sh", "-c",
                                 "exec systemd-socket-activate --accept --inetd -l 127.0.0.1:" + std::to_string(port) +
                                     " " + kSleuther + " --rlogin"},
        std::vector<std::pair<int, int>>{{null, 0}, {null, 1}, {log, 2}});
    ::close(null);
    ASSERT_TRUE(WaitListening(port));
  }
  // Must also work after a skipped SetUp, when `server` is still empty and `log` still -1.
  void TearDown() override {
    server.reset();
    if (log >= 0) ::close(log);
  }

  // One call on this test's own client; the window size goes in at the
  // first pause and at the menu.
  bool OwnClientVisit(const std::string& secret, const std::string& name, std::string& seen,
                      const std::string& terminal = "ansi/38400") {
    int s = Connect(port);
    if (s < 0) return false;
    std::string hello = Handshake(secret, name, terminal);
    EXPECT_EQ(::send(s, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
    // Starts as 1 so that a recv that brings nothing cannot pass for the zero byte the door
    // answers with. Just one byte is read, which leaves the screen that follows to PlayToTheEnd.
    char nul = 1;
    EXPECT_EQ(::recv(s, &nul, 1, 0), 1);
    EXPECT_EQ(nul, '\0');
    ::send(s, kWindowSize.data(), kWindowSize.size(), MSG_NOSIGNAL);
    // The window size goes down the same stream as the keys, so the visit also shows that the door
    // copes with it between keystrokes.
    bool ended = PlayToTheEnd(s, s, seen, [&] { ::send(s, kWindowSize.data(), kWindowSize.size(), MSG_NOSIGNAL); });
    ::close(s);
    return ended;
  }

  GameDir dir;
  int port = 0;
  int log = -1;
  std::unique_ptr<Process> server;
};

// The visits run one after the other in one directory. The second caller types "jane doe" and is
// stored as "Jane Doe@OWL", so only the board's part keeps the two records apart.
TEST_F(RloginServer, CallersOfTwoBoardsWithOneNameAreTwoPlayers) {
  std::string seen;
  ASSERT_TRUE(OwnClientVisit(kDoveSecret, "Jane Doe", seen)) << seen;
  EXPECT_NE(seen.find("Jane Doe@DOVE"), std::string::npos);
  EXPECT_NE(seen.find("Saving Data"), std::string::npos);
  EXPECT_NE(seen.find("\x1b["), std::string::npos);  // an ANSI terminal
  // Emptied so that the first visit's escape sequences cannot satisfy the check on the second.
  seen.clear();
  // A host naming the door in the terminal type, as Synchronet's gateway does.
  ASSERT_TRUE(OwnClientVisit(kOwlSecret, "jane doe", seen, "xtrn=SLEUTHER")) << seen;
  EXPECT_NE(seen.find("\x1b["), std::string::npos);
  EXPECT_EQ(PlayerNames(dir), (std::vector<std::string>{"Jane Doe@DOVE", "Jane Doe@OWL"}));
  std::string sysop = dir.Read("sysop.txt");
  EXPECT_NE(sysop.find("sleuther --rlogin: Jane Doe@DOVE from board DOVE at 127.0.0.1"), std::string::npos) << sysop;
  // The sysop's log names the board but must not give away its secret.
  EXPECT_EQ(sysop.find(kDoveSecret), std::string::npos) << sysop;
}

TEST_F(RloginServer, APlainTerminalGetsNoColour) {
  std::string seen;
  ASSERT_TRUE(OwnClientVisit(kDoveSecret, "Jane Doe", seen, "dumb/9600")) << seen;
  // Shows that the visit ran to its end; without this, an empty screen would pass the check for no
  // escape byte.
  EXPECT_NE(seen.find("Saving Data"), std::string::npos);
  EXPECT_EQ(seen.find('\x1b'), std::string::npos);
}

TEST_F(RloginServer, ARefusedCallerGetsAccessDeniedAndChangesNoFile) {
  std::map<std::string, std::string> before = Snapshot(dir);
  // The log is left out of both snapshots because each refusal adds a line to it.
  before.erase("sysop.txt");
  // The first greeting is well formed with a secret no board has; the second is no handshake at
  // all, lacking the leading zero byte. Both callers must read the same words, and only the log
  // tells the cases apart.
  for (const std::string& hello :
       {Handshake("not-a-board-secret", "Jane Doe", "ansi/38400"), std::string("SSH-2.0-OpenSSH_9.2\r\n")}) {
    int s = Connect(port);
    ASSERT_GE(s, 0);
    ::send(s, hello.data(), hello.size(), MSG_NOSIGNAL);
    std::string got;
    char chunk[256];
    // Reads until the door closes the connection, so a refusal that left the line open would hang
    // here.
    for (ssize_t n; (n = ::recv(s, chunk, sizeof chunk, 0)) > 0;) got.append(chunk, static_cast<std::size_t>(n));
    ::close(s);
    EXPECT_EQ(got, "Access denied.\r\n");
  }
  std::string sysop;
  // The door writes its log from another process, so the line may come after the caller has seen
  // the end. The loop looks for the second refusal's line for about 2 seconds (200 times 10 ms).
  for (int i = 0; i < 200 && sysop.find("malformed") == std::string::npos; ++i, ::usleep(10000)) {
    sysop = dir.Read("sysop.txt");
  }
  EXPECT_NE(sysop.find("caller from 127.0.0.1 refused: the secret (client user) is no board's"), std::string::npos)
      << sysop;
  EXPECT_NE(sysop.find("caller from 127.0.0.1 refused: malformed handshake"), std::string::npos) << sysop;
  EXPECT_EQ(sysop.find("not-a-board"), std::string::npos) << sysop;
  std::map<std::string, std::string> after = Snapshot(dir);
  after.erase("sysop.txt");
  EXPECT_EQ(after, before);
}

TEST_F(RloginServer, DebiansRloginClientPlaysAVisit) {
  if (!HaveProgram("rlogin")) GTEST_SKIP() << "rlogin (rsh-client) is missing: scripts/ensure-deps test installs it";
  if (::geteuid() != 0) GTEST_SKIP() << "rlogin takes -i (the client user: the secret) from root only";
  int master = -1, slave = -1;
  // The client runs on a pseudo-terminal of 24 rows and 80 columns, set before it starts.
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 80;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  std::string seen;
  {
    // -i: the local user it sends (the client user) is the board's secret.
    Process client(dir.path(),
                   {"/usr/bin/rlogin", "-8", "-E", "-i", kOwlSecret, "-l", "Sam Spade", "-p", std::to_string(port),
                    "127.0.0.1"},
                   {{slave, 0}, {slave, 1}, {slave, 2}}, true, "xterm");
    ::close(slave);
    EXPECT_TRUE(PlayToTheEnd(master, master, seen)) << seen;
    // Any exit status will do; what matters is that the client ends with the call.
    EXPECT_GE(client.Wait(10), 0);
  }
  ::close(master);
  EXPECT_NE(seen.find("Saving Data"), std::string::npos) << seen;
  EXPECT_EQ(PlayerNames(dir), (std::vector<std::string>{"Sam Spade@OWL"}));
}

// The connector the guides give hosts without an RLogin door: the caller on
// its standard input and output, as a host runs a door.
TEST_F(RloginServer, TheConnectorSendsAHostsCallerAndShowsARefusal) {
  if (!HaveProgram("bash")) GTEST_SKIP() << "bash is missing";
  const std::string connector = std::string(SLEUTHER_SOURCE_DIR) + "/scripts/sleuther-rlogin-connect";
  TempDir host;
  // The connector is given the path of a file holding the secret, so the secret itself is not
  // among its arguments.
  host.Write("secret", kDoveSecret + "\n");
  host.Write("wrong", "not-this-one\n");
  host.Write("door32.sys", "2\r\n0\r\n115200\r\nHost BBS\r\n7\r\nJane Doe\r\nJane Doe\r\n100\r\n60\r\n1\r\n1\r\n");
  const std::string server = "127.0.0.1:" + std::to_string(port);
  {
    int sv[2];
    // One end serves as the connector's standard input, output and error, and the test plays the
    // caller on the other.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    Process client(host.path(), {"/bin/bash", connector, server, host.File("secret"), "--door32", host.File("door32.sys")},
                   {{sv[1], 0}, {sv[1], 1}, {sv[1], 2}});
    ::close(sv[1]);
    std::string seen;
    EXPECT_TRUE(PlayToTheEnd(sv[0], sv[0], seen)) << seen;
    EXPECT_EQ(client.Wait(10), 0);
    ::close(sv[0]);
    EXPECT_NE(seen.find("Saving Data"), std::string::npos) << seen;
  }
  EXPECT_EQ(PlayerNames(dir), (std::vector<std::string>{"Jane Doe@DOVE"}));
  // Here the player's name is given directly instead of through a drop file.
  Ran refused = RunProgram(host.path(), {"bash", connector, server, host.File("wrong"), "Jane Doe"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.output, "Access denied.\r\n");
}

// The door started on an accepted connection in /, as the README's inetd
// line starts it.
TEST(RloginHangUp, TheVisitEndsSoonAfterTheCallerHangsUp) {
  GameDir dir;
  MakeServer(dir);
  int caller = -1, door = -1;
  ASSERT_TRUE(ConnectedTcpPair(caller, door));
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  Process visit("/", {kSleuther, "--rlogin", "--directory", dir.path()}, {{door, 0}, {door, 1}, {null, 2}});
  ::close(door);
  ::close(null);
  std::string hello = Handshake(kDoveSecret, "Jane Doe", "ansi/38400");
  ASSERT_EQ(::send(caller, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
  // Up to the menu, then the caller is gone.
  std::string seen;
  ASSERT_TRUE(PlayToTheEnd(caller, caller, seen, nullptr, true)) << seen;
  auto hungUp = Steady::now();
  ::close(caller);
  // The wait allows 30 seconds, well over the 5-second bound, so that a late end is still measured
  // and fails on its time.
  EXPECT_EQ(visit.Wait(30), 0);
  EXPECT_LT(std::chrono::duration<double>(Steady::now() - hungUp).count(), kEndBoundSeconds);
  EXPECT_EQ(PlayerNames(dir), (std::vector<std::string>{"Jane Doe@DOVE"}));
}

// A file that cannot be opened gives an empty string, which the searches for required lines then
// reject.
std::string SourceFile(const std::string& name) {
  std::ifstream f(std::string(SLEUTHER_SOURCE_DIR) + "/packaging/" + name, std::ios::binary);
  std::ostringstream text;
  text << f.rdbuf();
  return text.str();
}

// The search goes on after the inserted text, so `to` may contain `from`: "a" to "aa" turns "ba"
// into "baa" and stops. `from` must not be empty, since an empty string is found at every position
// and the loop would not end.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// MakeServer is not used here because it would give the directory to nobody; left as root's, it
// offers the door no other user to become.
TEST(RloginRoot, TheDoorNeverServesCallersAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  GameDir dir;  // root's own
  dir.Write("rlogin-peers", "DOVE " + kDoveSecret + "\n");
  ASSERT_EQ(::chmod(dir.File("rlogin-peers").c_str(), 0600), 0);
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  int err[2];
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  std::string hello = Handshake(kDoveSecret, "Jane Doe", "ansi");
  // Sent before the door starts; the socket keeps it, so a complete and valid handshake is waiting
  // and cannot be the reason for the refusal.
  ASSERT_EQ(::write(sv[0], hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
  Process door(dir.path(), {kSleuther, "--rlogin"}, {{sv[1], 0}, {sv[1], 1}, {err[1], 2}});
  ::close(sv[1]);
  ::close(err[1]);
  EXPECT_EQ(door.Wait(10), 1);
  char chunk[512];
  // The door has ended and the test's own write end is closed, so this returns what was said, or 0
  // if nothing was, without blocking.
  ssize_t got = ::read(err[0], chunk, sizeof chunk);
  std::string said(chunk, got > 0 ? static_cast<std::size_t>(got) : 0);
  EXPECT_NE(said.find("sleuther --rlogin: will not serve callers as root"), std::string::npos) << said;
  EXPECT_LE(::read(sv[0], chunk, sizeof chunk), 0);  // the caller gets nothing at all (an end or a reset)
  ::close(sv[0]);
  ::close(err[0]);
  EXPECT_TRUE(PlayerNames(dir).empty());
}

TEST(RloginUnits, SystemdAnalyzeVerifiesTheUnits) {
  if (!HaveProgram("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is missing";
  TempDir units;
  // A unit known to be good first: where even that fails, systemd cannot
  // verify anything in this container.
  units.Write("probe.service", "[Service]\nExecStart=/bin/true\n");
  Ran probe = RunProgram(units.path(), {"systemd-analyze", "verify", "--man=no", "./probe.service"});
  // Output alone is enough to skip, because the check of the real units below demands that there
  // be none.
  if (probe.status != 0 || !probe.output.empty()) GTEST_SKIP() << "systemd-analyze cannot run here: " << probe.output;

  std::string service = SourceFile("sleuther-rlogin@.service.in"), socket = SourceFile("sleuther-rlogin.socket");
  // Checked before the replacement, which would silently do nothing if the placeholder were
  // missing.
  ASSERT_NE(service.find("ExecStart=@SLEUTHER_PROGRAM@ --rlogin\n"), std::string::npos);
  Replace(service, "@SLEUTHER_PROGRAM@", kSleuther);
  // The unit's game directory need not exist on this machine, so its path becomes that of the
  // temporary directory, which does.
  Replace(service, "/srv/bbs/doors/sleuther", units.path());
  units.Write("sleuther-rlogin@.service", service);
  units.Write("sleuther-rlogin.socket", socket);
  Ran verified = RunProgram(units.path(), {"systemd-analyze", "verify", "--man=no", "./sleuther-rlogin.socket",
                                           "./sleuther-rlogin@.service"});
  EXPECT_EQ(verified.status, 0) << verified.output;
  // The output is checked besides the status so that a warning fails the test too.
  EXPECT_EQ(verified.output, "");
  // Entries ending in a newline fix the end of the setting; the two limits must be present, with
  // any value.
  for (const char* line : {"Accept=yes\n", "MaxConnections=", "MaxConnectionsPerSource=", "ListenStream=2513\n"}) {
    EXPECT_NE(socket.find(line), std::string::npos) << line;
  }
  for (const char* line : {"StandardInput=socket\n", "StandardOutput=socket\n", "StandardError=journal\n"}) {
    EXPECT_NE(service.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace sleuther_test
