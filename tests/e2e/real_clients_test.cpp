// The built sleuther behind socat as a raw telnet host, with a real telnet
// client as the caller's program: Debian's telnet and PuTTY's plink. The
// keys go in as a terminal sends them (Backspace as DEL, the cursor keys as
// ESC "[" sequences) on the client's own terminal, and the client carries
// them to the door as it would for a caller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/stress/screen_text.h"
#include "tests/support/child_processes.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

using Steady = std::chrono::steady_clock;
constexpr int kStepSeconds = 15;


// The client's terminal as the test sees it: the caller's screen, and keys.
class Screen {
 public:
  explicit Screen(int master) : master_(master) { ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK); }
  void Type(std::string_view keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Types `keys`, then answers the start-up's pauses (C) and questions (N)
  // until the screen ends in `until`; `shown` (raw bytes) must come too.
  ::testing::AssertionResult Step(std::string_view keys, std::string_view until, std::string_view shown = "") {
    std::size_t mark = raw_.size(), typed = raw_.size();
    if (!keys.empty()) Type(keys);
    auto deadline = Steady::now() + std::chrono::seconds(kStepSeconds);
    while (Steady::now() < deadline) {
      Read();
      std::string text = stress::PlainText(std::string_view(raw_).substr(mark));
      std::string_view tail = stress::TrimmedTail(text);
      if (stress::EndsWith(tail, until) && raw_.find(shown, typed) != std::string::npos) {
        return ::testing::AssertionSuccess();
      }
      const char* answer = nullptr;
      if (stress::EndsWith(tail, "Press C") || stress::EndsWith(tail, "Press {C} to {C}ontinue.")) answer = "C";
      if (stress::EndsWith(tail, "[Y/N]")) answer = "N";
      if (answer) {
        mark = raw_.size();
        Type(answer);
      }
      ::usleep(5000);
    }
    return ::testing::AssertionFailure() << "never came to \"" << until << "\"; the screen ends:\n"
                                         << stress::PlainText(raw_.substr(raw_.size() > 800 ? raw_.size() - 800 : 0));
  }
  const std::string& raw() const { return raw_; }

 private:
  void Read() {
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(master_, chunk, sizeof chunk)) > 0) raw_.append(chunk, static_cast<std::size_t>(got));
  }
  int master_;
  std::string raw_;
};

struct Client {
  const char* name;
  const char* program;
  std::vector<std::string> (*command)(int port);
};

void PrintTo(const Client& c, std::ostream* out) { *out << c.name; }

class RealClient : public ::testing::TestWithParam<Client> {};

TEST_P(RealClient, BackspaceAndUpTypedThroughTheClient) {
  const Client& client = GetParam();
  for (const char* program : {"/usr/bin/socat", client.program}) {
    if (::access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed (scripts/ensure-deps installs it)";
  }
  GameDir dir;
  dir.Write("DORINFO1.DEF",
            "Test BBS\r\nSy\r\nSop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nClient\r\nCaller\r\nHere\r\n1\r\n100\r\n"
            "180\r\n-1\r\n");
  int port = FreePort();
  int log = ::open(dir.File("sleuther.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // nofork: socat becomes sleuther, on the accepted connection.
  Process host(dir.path(),
               {"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                "EXEC:" + std::string(SLEUTHER_BUILD_DIR) + "/sleuther --telnet --line stdio " +
                    dir.File("DORINFO1.DEF") + ",nofork"},
               {{nothing, 0}, {log, 1}, {log, 2}}, false, "xterm");
  auto until = Steady::now() + std::chrono::seconds(10);
  while (!Listening(port) && Steady::now() < until) ::usleep(20000);
  ASSERT_TRUE(Listening(port)) << dir.Read("sleuther.stderr");

  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  struct winsize size = {25, 80, 0, 0};
  ::ioctl(master, TIOCSWINSZ, &size);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  {
    Process caller(dir.path(), client.command(port), {{slave, 0}, {slave, 1}, {slave, 2}}, true, "xterm");
    ::close(slave);
    Screen screen(master);
    ASSERT_TRUE(screen.Step("", "Please Choose a Key"));
    // Up at the menu moves North from the Foyer (10,5), as 8 and N do.
    ASSERT_TRUE(screen.Step("\x1b[A", "Please Choose a Key", "Location (9,5)"));
    EXPECT_NE(stress::PlainText(screen.raw()).find("Moving North"), std::string::npos);
    // Backspace (DEL) in the line editor: "alx", Backspace, "l" is "all".
    ASSERT_TRUE(screen.Step("L", "ENTER/RETURN"));
    ASSERT_TRUE(screen.Step("alx\x7fl\r", "", "TO: "));
    EXPECT_NE(screen.raw().find("alx\b \bl"), std::string::npos) << "the Backspace did not erase";
    ASSERT_TRUE(screen.Step("first\rsecond\rthird\r", "Send this message? {Y/N}"));
    ASSERT_TRUE(screen.Step("N", "Please Choose a Key"));
    ASSERT_TRUE(screen.Step("Q", "", "Saving Data"));
    EXPECT_EQ(host.Wait(10), 0) << dir.Read("sleuther.stderr");
    EXPECT_GE(caller.Wait(10), 0) << "the client did not end with the call";
  }
  ::close(master);
  ::close(nothing);
  ::close(log);
}

std::vector<std::string> TelnetCommand(int port) { return {"/usr/bin/telnet", "127.0.0.1", std::to_string(port)}; }
std::vector<std::string> PlinkCommand(int port) {
  return {"/usr/bin/plink", "-telnet", "-batch", "-P", std::to_string(port), "127.0.0.1"};
}

INSTANTIATE_TEST_SUITE_P(Clients, RealClient,
                         ::testing::Values(Client{"DebianTelnet", "/usr/bin/telnet", TelnetCommand},
                                           Client{"PlinkTelnet", "/usr/bin/plink", PlinkCommand}),
                         [](const ::testing::TestParamInfo<Client>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sleuther_test
