// The telnet protocol on the caller's line: the filter's answers, a client's
// SYNCH, and clients that send without reading.
#include "door/telnet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "door/line.h"
#include "tests/door/line_peer.h"
#include "tests/support/child_processes.h"

namespace {

using namespace std::string_literals;
using sleuther_test::ReadAvailable;
using sleuther_test::SocketLine;
using sleuther_test::StepClock;
using sleuther_test::WriteAll;

const std::string kStart = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00"s;
const std::string kDoTerminalType = "\xff\xfd\x18"s;
const std::string kWontTerminalType = "\xff\xfc\x18"s;

door::LineOptions Telnet() {
  door::LineOptions o;
  o.telnet = true;
  return o;
}

// What a client makes of the door's bytes: the data, and the commands in
// the order they came. False when a 255 starts anything but a doubled 255
// or a three-byte negotiation, which is what a command written into the
// middle of a doubled 255 looks like.
struct ClientView {
  std::string data;
  std::vector<std::string> commands;
};
bool ParseAsClient(const std::string& stream, ClientView& view) {
  for (std::size_t i = 0; i < stream.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(stream[i]);
    if (b != 255) {
      view.data += stream[i];
      continue;
    }
    if (i + 1 >= stream.size()) return false;
    unsigned char verb = static_cast<unsigned char>(stream[i + 1]);
    if (verb == 255) {
      view.data += stream[i];
      ++i;
    } else if (verb >= 251 && verb <= 254 && i + 2 < stream.size()) {
      view.commands.push_back(stream.substr(i, 3));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Fills the send side of `fd` so that nothing more can be written.
std::size_t FillSendBuffer(int fd) {
  std::string junk(4096, '.');
  std::size_t total = 0;
  for (;;) {
    ssize_t n = send(fd, junk.data(), junk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) return total;
    total += static_cast<std::size_t>(n);
  }
}

TEST(Telnet, NegotiationAndDataSeparated) {
  door::TelnetFilter t;
  std::string start = t.Start();
  EXPECT_EQ(start, kStart);
  struct Case {
    const char* what;
    std::string in, data, replies;
  } cases[] = {
      {"answers to our offers need no reply", "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03", "", ""},
      {"an option we do not do is refused", "\xff\xfd\x18", "", "\xff\xfc\x18"},
      {"an option the client offers and we do not want", "\xff\xfb\x1f", "", "\xff\xfe\x1f"},
      {"doubled 255 is data", "a\xff\xff" "b", "a\xff" "b", ""},
      {"Enter as CR NUL or CR LF is CR", "x\r\0y\r\nz"s, "x\ry\rz", ""},
      {"subnegotiation skipped", "\xff\xfa\x18\x00VT100\xff\xf0ok"s, "ok", ""},
      {"NOP and go-ahead skipped", "\xff\xf1\xff\xf9k", "k", ""},
      {"the data mark of a SYNCH skipped", "ab\xff\xf2xy", "abxy", ""},
  };
  for (const Case& c : cases) {
    std::string data;
    t.Decode(c.in, data);
    std::string replies = t.TakeAnswers();
    EXPECT_EQ(data, c.data) << c.what;
    EXPECT_EQ(replies, c.replies) << c.what;
  }
  EXPECT_EQ(door::TelnetFilter::Encode("a\xff" "b"), "a\xff\xff" "b");
}

// Answers not yet taken: one per option and side, the latest decision.
TEST(Telnet, AnswersWaitingAreOnePerOptionAndSide) {
  struct Case {
    const char* what;
    std::string in;
    int repeat;
    std::string answers;
  } cases[] = {
      {"the same request over and over", kDoTerminalType, 10000, kWontTerminalType},
      {"both sides of one option", "\xff\xfd\x18\xff\xfb\x18", 500, "\xff\xfc\x18\xff\xfe\x18"},
      {"many options", "\xff\xfd\x18\xff\xfd\x1f\xff\xfb\x27", 100, "\xff\xfc\x18\xff\xfc\x1f\xff\xfe\x27"},
      // Echo turned off and on again before the first answer went: the
      // client learns where it ended.
      {"a later answer replaces one not yet taken", "\xff\xfd\x01\xff\xfe\x01\xff\xfd\x01", 1, "\xff\xfb\x01"},
      {"off, then off again: one answer", "\xff\xfd\x01\xff\xfe\x01\xff\xfe\x01", 1, "\xff\xfc\x01"},
  };
  for (const Case& c : cases) {
    door::TelnetFilter t;
    t.Start();
    std::string data;
    for (int i = 0; i < c.repeat; ++i) t.Decode(c.in, data);
    EXPECT_TRUE(t.HasAnswers()) << c.what;
    EXPECT_EQ(t.TakeAnswers(), c.answers) << c.what;
    EXPECT_FALSE(t.HasAnswers()) << c.what;
    EXPECT_EQ(t.TakeAnswers(), "") << c.what;
    EXPECT_EQ(data, "") << c.what;
  }
  // Once taken, the next request is answered again.
  door::TelnetFilter t;
  std::string data;
  t.Decode(kDoTerminalType, data);
  EXPECT_EQ(t.TakeAnswers(), kWontTerminalType);
  t.Decode(kDoTerminalType, data);
  EXPECT_EQ(t.TakeAnswers(), kWontTerminalType);
}

TEST(TelnetLine, AsksForCharacterModeAndFiltersBothWays) {
  SocketLine s(Telnet());
  EXPECT_EQ(ReadAvailable(s.sv[0]), kStart);
  WriteAll(s.sv[0], std::string("\xff\xfd\x18" "c\r\0", 6));
  EXPECT_EQ(s.Drain(), "c\r");
  EXPECT_EQ(ReadAvailable(s.sv[0]), kWontTerminalType);
  s.line->Send("\xff");
  s.line->Flush();
  EXPECT_EQ(ReadAvailable(s.sv[0]), "\xff\xff");
}

// A client that repeats a request while it reads nothing: the answers wait
// as one, and go once the client reads again.
TEST(TelnetLine, AnswersToAClientThatReadsNothingWaitAsOne) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::size_t junk = FillSendBuffer(sv[1]);
  door::LineOptions o = Telnet();
  o.ownsFds = true;
  auto line = door::MakeStreamLine(sv[1], sv[1], o);
  StepClock clock;
  line->SetClock(clock);
  std::string flood;
  for (int i = 0; i < 200; ++i) flood += kDoTerminalType + "k";
  for (int round = 0; round < 50; ++round) {
    WriteAll(sv[0], flood);
    while (line->CharWaiting()) EXPECT_EQ(line->ReadChar(), 'k');
  }
  line->Flush();  // no data waits: the answers do not hold the door up
  EXPECT_EQ(clock.elapsedMs, 0);
  std::string got;
  while (got.size() < junk) got += ReadAvailable(sv[0], 100);
  EXPECT_FALSE(line->CharWaiting());  // the look that finds room for the answers
  got += ReadAvailable(sv[0]);
  EXPECT_EQ(got.substr(junk), kStart + kWontTerminalType);
  EXPECT_FALSE(line->CarrierLost());
  close(sv[0]);
}

// Answers go between the door's bytes, never inside a doubled 255, however
// the line cuts the writes.
TEST(TelnetLine, AnswersNeverSplitADoubled255) {
  StepClock clock;
  SocketLine s(Telnet(), &clock);
  int small = 4096;
  setsockopt(s.sv[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string received;
  clock.onWait = [&] {
    char buf[777];  // an odd size, so reads end anywhere
    ssize_t n = recv(s.sv[0], buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) received.append(buf, static_cast<std::size_t>(n));
    send(s.sv[0], kDoTerminalType.data(), kDoTerminalType.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  };
  std::string data;
  for (int i = 0; i < 30000; ++i) data += (i % 7 == 0) ? 'a' : '\xff';
  s.line->Send(data);
  s.line->Flush();
  EXPECT_FALSE(s.line->CarrierLost());
  received += ReadAvailable(s.sv[0]);
  ClientView view;
  ASSERT_TRUE(ParseAsClient(received, view));
  EXPECT_TRUE(view.data == data);
  ASSERT_GT(view.commands.size(), 5u);  // Start's five, and answers among the data
  for (std::size_t i = 5; i < view.commands.size(); ++i) EXPECT_EQ(view.commands[i], kWontTerminalType);
}

// With only answers waiting (the door at a key prompt), a client that reads
// nothing for two minutes while it keeps sending is a lost carrier.
TEST(TelnetLine, AnswersThatWaitTwoMinutesAreCarrierLoss) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FillSendBuffer(sv[1]);
  door::LineOptions o = Telnet();
  o.ownsFds = true;
  auto line = door::MakeStreamLine(sv[1], sv[1], o);
  StepClock clock;
  line->SetClock(clock);
  for (int second = 0; second <= 121; ++second) {
    WriteAll(sv[0], kDoTerminalType + "k");
    while (line->CharWaiting()) EXPECT_EQ(line->ReadChar(), 'k');
    bool lost = line->CarrierLost();
    EXPECT_EQ(lost, second > 120) << second;
    if (lost) break;
    clock.Advance(1000);
  }
  close(sv[0]);
}

// A client's SYNCH: IAC, then the data mark as TCP urgent data. "ab",
// SYNCH, "xy" is "abxy", on a real TCP connection.
TEST(TelnetLine, SynchOnATcpConnectionLosesNoKey) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, bool>> sends;  // bytes, sent as urgent data
    std::string keys;
  } cases[] = {
      {"one SYNCH", {{"ab\xff", false}, {"\xf2", true}, {"xy", false}}, "abxy"},
      {"two, the second straight after a key",
       {{"ab\xff", false}, {"\xf2", true}, {"xy\xff", false}, {"\xf2", true}, {"z\r\n", false}},
       "abxyz\r"},
  };
  for (const Case& c : cases) {
    int client = -1, door = -1;
    ASSERT_TRUE(sleuther_test::ConnectedTcpPair(client, door));

    door::LineOptions o = Telnet();
    o.ownsFds = true;
    auto line = door::MakeStreamLine(door, door, o);
    for (const auto& [bytes, urgent] : c.sends) {
      ASSERT_EQ(send(client, bytes.data(), bytes.size(), urgent ? MSG_OOB : 0), static_cast<ssize_t>(bytes.size()));
      usleep(20000);  // each its own segment, as a client types them
    }
    std::string keys;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (keys.size() < c.keys.size() && std::chrono::steady_clock::now() < until) {
      struct pollfd p {door, POLLIN, 0};
      poll(&p, 1, 50);
      while (line->CharWaiting()) keys += static_cast<char>(line->ReadChar());
    }
    EXPECT_EQ(keys, c.keys) << c.what;
    close(client);
  }
}

// The flood that once nested writes until the stack overflowed: the door
// sends a screen the client never reads while the client sends IAC DO for
// an option the door does not do, over and over (a batch before every wait
// of the line). In a child with little stack and address space, on a clock
// that moves only when the line waits, the send must give up as carrier
// loss two minutes after the line last took a byte.
TEST(TelnetLine, AFloodOfRequestsWhileOutputWaitsEndsInTwoMinutesWithinBounds) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit stack = {1 << 20, 1 << 20};
    setrlimit(RLIMIT_STACK, &stack);
#ifndef __SANITIZE_ADDRESS__  // the sanitizer reserves far more address space than it uses
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
    struct rlimit space = {room, room};
    if (pages > 0) setrlimit(RLIMIT_AS, &space);
#endif
    std::string flood;
    for (int i = 0; i < 100; ++i) flood += kDoTerminalType;
    StepClock clock;
    clock.onWait = [&] { send(sv[0], flood.data(), flood.size(), MSG_DONTWAIT | MSG_NOSIGNAL); };
    door::LineOptions o = Telnet();
    o.ownsFds = true;
    auto line = door::MakeStreamLine(sv[1], sv[1], o);
    line->SetClock(clock);
    line->Send(std::string(256 * 1024, 'x'));
    line->Flush();
    bool lost = line->CarrierLost();
    if (!lost) _exit(3);
    if (clock.elapsedMs < 120000) _exit(4);
    if (clock.elapsedMs > 123000) _exit(5);
    _exit(0);
  }
  close(sv[1]);
  int status = 0;
  struct rusage usage {};
  pid_t ended = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < until) usleep(1000);
  if (ended == 0) {
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    ADD_FAILURE() << "the send never gave up";
  }
  close(sv[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no carrier loss, 4: too early, 5: too late";
  EXPECT_LT(usage.ru_maxrss - before.ru_maxrss, 32 * 1024) << "kilobytes more than the test process";
}

}  // namespace
