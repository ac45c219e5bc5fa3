// The ENiGMA½ guide's socket set-up, word for word: each of its wrapper
// scripts (bash's /dev/tcp, socat), taken from docs/enigma.md, started the
// way ENiGMA½'s `io: socket` starts a door (the port it listens on and the
// drop file as arguments), connects to this test's listening socket, and a
// caller there plays a visit to its end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "gamefiles/records.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scripted_caller.h"

namespace sleuther_test {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

// The guide's wrapper in the code block that opens with `fence`, pointed at
// this game directory and this build.
std::string GuideWrapper(const std::string& fence, const std::string& gameDir) {
  std::string guide = FileText(std::string(SLEUTHER_SOURCE_DIR) + "/docs/enigma.md");
  std::size_t start = guide.find(fence);
  if (start == std::string::npos) return "";
  start += fence.size();
  std::size_t end = guide.find("```", start);
  if (end == std::string::npos) return "";
  std::string script = guide.substr(start, end - start);
  ReplaceAll(script, "/usr/bin/sleuther ", std::string(SLEUTHER_BUILD_DIR) + "/sleuther ");
  ReplaceAll(script, "/srv/bbs/doors/sleuther", gameDir);
  return script;
}

std::string DoorSys(const std::string& name) {
  std::string text;
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[9] = name;
  lines[18] = "60";
  lines[19] = "GR";
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// Runs one wrapper as ENiGMA½ would and plays the visit through it.
void PlayThroughWrapper(const std::string& fence, const std::string& tool) {
  SCOPED_TRACE(tool);
  if (::system(("command -v " + tool + " >/dev/null").c_str()) != 0) {
    GTEST_SKIP() << tool << " is not installed (scripts/ensure-deps installs it)";
  }
  GameDir dir;
  const std::string script = GuideWrapper(fence, dir.path());
  ASSERT_NE(script.find(std::string(SLEUTHER_BUILD_DIR) + "/sleuther "), std::string::npos) << script;
  dir.Write("sleuther-enigma", script);
  ASSERT_EQ(::chmod(dir.File("sleuther-enigma").c_str(), 0755), 0);
  ::mkdir(dir.File("drop").c_str(), 0755);
  dir.Write("drop/DOOR.SYS", DoorSys("Jane Doe"));

  // ENiGMA½'s side: a port on the loopback that the door connects to.
  int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  pid_t door = ::fork();
  if (door == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    const std::string wrapper = dir.File("sleuther-enigma"), drop = dir.File("drop/DOOR.SYS");
    ::execl(wrapper.c_str(), wrapper.c_str(), port.c_str(), drop.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct pollfd p = {server, POLLIN, 0};
  bool connected = ::poll(&p, 1, 10000) == 1;
  int line = connected ? ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  std::string seen;
  if (line >= 0) {
    EXPECT_TRUE(PlayToTheEnd(line, line, seen)) << seen;
    ::close(line);
  }
  ::close(server);
  if (!connected) ::kill(door, SIGKILL);
  int status = 0;
  ::waitpid(door, &status, 0);
  ASSERT_TRUE(connected) << "the door never connected";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(seen.find("Saving Data"), std::string::npos);

  std::vector<gamefiles::PlayerRecord> players = dir.Players();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(gamefiles::Trimmed(players[0].PlayerName), "Jane Doe");
  EXPECT_FALSE(dir.Exists("sleuther.log")) << dir.Read("sleuther.log");
}

TEST(EnigmaSocket, TheBashWrapperConnectsTheDoorToEnigmasPort) {
  PlayThroughWrapper("```bash\n", "bash");
}

TEST(EnigmaSocket, TheSocatWrapperConnectsTheDoorToEnigmasPort) {
  PlayThroughWrapper("```sh\n", "socat");
}

}  // namespace
}  // namespace sleuther_test
