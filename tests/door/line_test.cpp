#include "door/line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "door/receive_buffer.h"
#include "door/telnet.h"
#include "tests/support/fake_clock.h"

namespace {

using door::ReceiveBuffer;
using namespace std::string_literals;

std::string ReadAvailable(int fd, int waitMs = 200) {
  std::string out;
  for (;;) {
    struct pollfd p {fd, POLLIN, 0};
    if (poll(&p, 1, out.empty() ? waitMs : 20) <= 0) break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void WriteAll(int fd, const std::string& s) { ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

struct SocketLine {
  SocketLine(bool telnet = false) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door::LineOptions o;
    o.telnet = telnet;
    o.ownsFds = true;
    line = door::MakeStreamLine(sv[1], sv[1], o);
    line->SetClock(clock);
  }
  ~SocketLine() { close(sv[0]); }
  std::string Drain() {
    std::string got;
    while (line->CharWaiting()) got += static_cast<char>(line->ReadChar());
    return got;
  }
  int sv[2];
  sleuther_test::FakeClock clock;
  std::unique_ptr<door::Line> line;
};

TEST(ReceiveBuffer, BoundedWithFlowControlThresholds) {
  ReceiveBuffer b;
  for (int i = 0; i < 768; ++i) ASSERT_TRUE(b.Push(1));
  EXPECT_EQ(b.TakeFlowRequest(), ReceiveBuffer::FlowRequest::None);
  b.Push(1);  // 769 waiting
  EXPECT_EQ(b.TakeFlowRequest(), ReceiveBuffer::FlowRequest::SendXoff);
  for (int i = 769; i < 1024; ++i) ASSERT_TRUE(b.Push(1));
  EXPECT_FALSE(b.Push(1));
  EXPECT_EQ(b.Count(), 1024u);
  EXPECT_EQ(b.TakeFlowRequest(), ReceiveBuffer::FlowRequest::None);  // XOFF only once
  while (b.Count() > 256) b.Pop();
  EXPECT_EQ(b.TakeFlowRequest(), ReceiveBuffer::FlowRequest::None);
  b.Pop();  // 255 waiting
  EXPECT_EQ(b.TakeFlowRequest(), ReceiveBuffer::FlowRequest::SendXon);
}

TEST(StreamLine, BytesInOrderWithXonXoffRemoved) {
  SocketLine s;
  WriteAll(s.sv[0], "a\x13" "b\x11" "c\xff\x80");
  EXPECT_EQ(s.Drain(), "abc\xff\x80");
  s.line->Send("out\r\n");
  s.line->Flush();
  EXPECT_EQ(ReadAvailable(s.sv[0]), "out\r\n");
}

TEST(StreamLine, SmallSendsGoOutTogetherAtTheFlush) {
  SocketLine s;
  s.line->Send("a");
  s.line->Send("b");
  EXPECT_EQ(ReadAvailable(s.sv[0], 20), "");
  s.line->Flush();
  EXPECT_EQ(ReadAvailable(s.sv[0]), "ab");
  s.line->Send(std::string(5000, 'x'));  // a few kilobytes go out at once
  EXPECT_EQ(ReadAvailable(s.sv[0]).size(), 5000u);
}

TEST(StreamLine, ShortWritesToASlowReaderLoseNothing) {
  SocketLine s;
  int small = 4096;
  setsockopt(s.sv[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string big;
  for (int i = 0; i < 200000; ++i) big += static_cast<char>('A' + i % 23);
  std::string got;
  std::thread reader([&] {
    while (got.size() < big.size()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::string chunk = ReadAvailable(s.sv[0], 100);
      if (chunk.empty() && got.size() < big.size()) continue;
      got += chunk;
    }
  });
  s.line->Send(big);
  s.line->Flush();
  reader.join();
  EXPECT_TRUE(got == big);
  EXPECT_FALSE(s.line->CarrierLost());
}

TEST(StreamLine, FloodIsHeldInABoundedBufferAndAnsweredWithXoffThenXon) {
  SocketLine s;
  std::string flood;
  for (int i = 0; i < 3000; ++i) flood += static_cast<char>('a' + i % 26);
  WriteAll(s.sv[0], flood);
  ASSERT_TRUE(s.line->CharWaiting());
  EXPECT_EQ(ReadAvailable(s.sv[0]), "\x13");
  std::string got;
  while (got.size() < 3000 && s.line->CharWaiting()) got += static_cast<char>(s.line->ReadChar());
  EXPECT_EQ(got, flood);  // nothing lost: what did not fit waited in the kernel
  EXPECT_EQ(ReadAvailable(s.sv[0]), "\x11");
}

TEST(StreamLine, CallersXoffHoldsSendingUntilXon) {
  SocketLine s;
  WriteAll(s.sv[0], "\x13");
  s.line->CharWaiting();
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(ReadAvailable(s.sv[0], 0), "");  // held
    WriteAll(s.sv[0], "\x11");
  });
  s.line->Send("after");
  s.line->Flush();
  peer.join();
  EXPECT_EQ(ReadAvailable(s.sv[0]), "after");
}

TEST(StreamLine, HangUpIsCarrierLossAfterTheTypedBytes) {
  SocketLine s;
  EXPECT_FALSE(s.line->CarrierLost());
  WriteAll(s.sv[0], "q");
  shutdown(s.sv[0], SHUT_WR);
  EXPECT_FALSE(s.line->CarrierLost());  // the q is still taken first
  EXPECT_EQ(s.line->ReadChar(), 'q');
  EXPECT_TRUE(s.line->CarrierLost());
}

TEST(StreamLine, BrokenOutputIsCarrierLoss) {
  SocketLine s;
  close(s.sv[0]);
  s.sv[0] = open("/dev/null", O_RDONLY);
  for (int i = 0; i < 3; ++i) s.line->Send(std::string(70000, 'x'));  // beyond the gathering: written
  EXPECT_TRUE(s.line->CarrierLost());
}

TEST(StreamLine, FlushInputEmptiesWhatHasArrived) {
  SocketLine s;
  WriteAll(s.sv[0], "typed ahead");
  s.line->CharWaiting();
  s.line->FlushInput();
  EXPECT_FALSE(s.line->CharWaiting());
  WriteAll(s.sv[0], "k");
  EXPECT_EQ(s.Drain(), "k");
}

TEST(StreamLine, SharedPipeStaysBlockingForItsOwner) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  {
    auto line = door::MakeStreamLine(in[0], out[1], {});
    WriteAll(in[1], "hi");
    EXPECT_TRUE(line->CharWaiting());
    EXPECT_EQ(line->ReadChar(), 'h');
    line->Send("ok");
    line->Flush();
    EXPECT_EQ(ReadAvailable(out[0]), "ok");
    EXPECT_FALSE(fcntl(in[0], F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(fcntl(out[1], F_GETFL) & O_NONBLOCK);
    line->Close();
  }
  EXPECT_NE(fcntl(in[0], F_GETFD), -1);  // not closed: they belong to the host
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

TEST(StreamLine, PseudoTerminalSlaveInRawModeAndItsHangUp) {
  int master, slave;
  char name[64];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  std::string error;
  auto line = door::OpenLine(name, false, error);
  ASSERT_TRUE(line) << error;
  line->Send("a\nb");
  line->Flush();
  EXPECT_EQ(ReadAvailable(master), "a\nb");  // no LF to CR LF translation
  WriteAll(master, "\r\x03");
  std::string got;
  while (line->CharWaiting()) got += static_cast<char>(line->ReadChar());
  EXPECT_EQ(got, "\r\x03");  // no CR translation, no signal key
  close(master);
  close(slave);
  EXPECT_TRUE(line->CarrierLost());
}

TEST(StreamLine, TerminalModesAreRestoredOnClose) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios before {};
  tcgetattr(slave, &before);
  auto line = door::MakeStreamLine(slave, slave, {});
  struct termios during {};
  tcgetattr(slave, &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_oflag & OPOST);
  EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));
  line->Close();
  struct termios after {};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  close(master);
  close(slave);
}

TEST(OpenLine, NamesThatCannotBeUsed) {
  struct Case {
    const char* name;
    const char* error;
  } cases[] = {
      {"fd:abc", "\"fd:abc\" is not fd: followed by a descriptor number"},
      {"fd:", "\"fd:\" is not fd: followed by a descriptor number"},
      {"fd:987", "descriptor 987 is not open"},
      {"/nonexistent/tty", "cannot open /nonexistent/tty: No such file or directory"},
      {"/dev/null", "/dev/null is not a terminal device"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(door::OpenLine(c.name, false, error)) << c.name;
    EXPECT_EQ(error, c.error);
  }
}

TEST(OpenLine, InheritedSocket) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::string error;
  auto line = door::OpenLine("fd:" + std::to_string(sv[1]), false, error);
  ASSERT_TRUE(line) << error;
  WriteAll(sv[0], "x");
  EXPECT_TRUE(line->CharWaiting());
  line->Close();
  EXPECT_EQ(fcntl(sv[1], F_GETFD), -1);  // handed over: the line closes it
  close(sv[0]);
}

TEST(Telnet, NegotiationAndDataSeparated) {
  door::TelnetFilter t;
  std::string start = t.Start();
  EXPECT_EQ(start, "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00"s);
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
  };
  for (const Case& c : cases) {
    std::string data, replies;
    t.Decode(c.in, data, replies);
    EXPECT_EQ(data, c.data) << c.what;
    EXPECT_EQ(replies, c.replies) << c.what;
  }
  EXPECT_EQ(door::TelnetFilter::Encode("a\xff" "b"), "a\xff\xff" "b");
}

TEST(Telnet, LineAsksForCharacterModeAndFiltersBothWays) {
  SocketLine s(true);
  EXPECT_EQ(ReadAvailable(s.sv[0]), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00"s);
  WriteAll(s.sv[0], std::string("\xff\xfd\x18" "c\r\0", 6));
  EXPECT_EQ(s.Drain(), "c\r");
  EXPECT_EQ(ReadAvailable(s.sv[0]), "\xff\xfc\x18");
  s.line->Send("\xff");
  s.line->Flush();
  EXPECT_EQ(ReadAvailable(s.sv[0]), "\xff\xff");
}

}  // namespace
