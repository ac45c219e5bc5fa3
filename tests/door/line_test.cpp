#include "door/line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "door/receive_buffer.h"
#include "tests/door/line_peer.h"

namespace {

using door::ReceiveBuffer;
using namespace std::string_literals;

using sleuther_test::ReadAvailable;
using sleuther_test::WriteAll;

using sleuther_test::SocketLine;

// The limits are strict: XOFF is due above 768 waiting bytes and XON below 256, of 1024 in all.
// The gap between them keeps a count that hovers near one limit from causing a stream of XOFFs and
// XONs, and each request is handed out once.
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
  // The first look fills the buffer past 768, so one XOFF goes out without a flush. The rest of
  // the 3000 bytes stay in the kernel until reading makes room.
  EXPECT_EQ(ReadAvailable(s.sv[0]), "\x13");
  std::string got;
  while (got.size() < 3000 && s.line->CharWaiting()) got += static_cast<char>(s.line->ReadChar());
  EXPECT_EQ(got, flood);  // nothing lost: what did not fit waited in the kernel
  EXPECT_EQ(ReadAvailable(s.sv[0]), "\x11");
}

// Bytes still waiting in the kernel for the line to read.
int Unread(int fd) {
  int n = 0;
  ioctl(fd, FIONREAD, &n);
  return n;
}

// A flood of bytes the line only discards (a telnet subnegotiation without
// its end) is read at full speed for a burst, then at a pace: the rest
// waits in the kernel, the line says how long it pauses, and a key behind
// the flood still arrives once its turn comes.
TEST(StreamLine, AFloodIsReadAtAPaceAfterABurst) {
  door::LineOptions o;
  o.telnet = true;
  SocketLine s(o);
  int size = 1 << 20;
  setsockopt(s.sv[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(s.sv[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ReadAvailable(s.sv[0], 0);  // the line's own negotiation
  std::string flood = "\xff\xfa\x18" + std::string(200 * 1024, 'a');
  fcntl(s.sv[0], F_SETFL, O_NONBLOCK);
  ssize_t sent = write(s.sv[0], flood.data(), flood.size());
  ASSERT_GT(sent, 150 * 1024);
  // However often it is asked while no time passes, only the burst is read.
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(s.line->CharWaiting());
  int burst = static_cast<int>(sent) - Unread(s.sv[1]);
  EXPECT_GE(burst, 60 * 1024);
  EXPECT_LE(burst, 68 * 1024);
  EXPECT_GT(s.line->InputPausedMs(), 0);
  // A second later, about a second's worth more.
  s.clock.AdvanceMs(1000);
  for (int i = 0; i < 1000; ++i) s.line->CharWaiting();
  int second = static_cast<int>(sent) - Unread(s.sv[1]) - burst;
  EXPECT_GE(second, 12 * 1024);
  EXPECT_LE(second, 20 * 1024);
  // The end of the subnegotiation and a key behind it come through in time.
  fcntl(s.sv[0], F_SETFL, 0);
  WriteAll(s.sv[0], "\xff\xf0k");
  bool got = false;
  for (int step = 0; step < 60 && !got; ++step) {
    s.clock.AdvanceMs(1000);
    got = s.line->CharWaiting();
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(s.line->ReadChar(), 'k');
}

TEST(StreamLine, CallersXoffHoldsSendingUntilXon) {
  SocketLine s;
  WriteAll(s.sv[0], "\x13");
  // Makes the line read the XOFF before anything is sent; otherwise the bytes could go out ahead
  // of it.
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

// A send gives up, as carrier loss, once the line has taken no byte for two
// minutes, counted from the last byte it took, whatever the caller sends
// meanwhile.
TEST(StreamLine, OutputThatTakesNothingForTwoMinutesIsCarrierLoss) {
  // The clock starts at 0 and the limit is 120 s since a byte was last taken. An XON at 100 s lets
  // some bytes out, so the loss moves to 100 + 120 = 220 s. A reader that comes every 100 s
  // restarts the count before it reaches 120, so everything goes out. Typing must not restart it.
  struct Case {
    const char* what;
    bool xoffFirst;
    long long xonAtMs;      // the caller's XON; -1: never
    long long readEveryMs;  // the caller reads what waits this often; -1: never
    bool typesMeanwhile;
    long long lostAtMs;     // -1: everything goes out
  } cases[] = {
      {"nothing read while the caller types on", false, -1, -1, true, 120000},
      {"an XOFF never lifted while the caller types on", true, -1, -1, true, 120000},
      {"an XOFF lifted after 100 s, then nothing read", true, 100000, -1, false, 220000},
      {"a reader that takes what waits every 100 s", false, -1, 100000, true, -1},
  };
  for (const Case& c : cases) {
    sleuther_test::StepClock clock;
    SocketLine s({}, &clock);
    int small = 4096;
    setsockopt(s.sv[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    if (c.xoffFirst) WriteAll(s.sv[0], "\x13");
    std::string received;
    bool xonSent = false;
    long long lastRead = 0;
    // Runs inside the line's own waits and on this thread, so it must not block: nobody else could
    // free the line. That is why the typing uses MSG_DONTWAIT and may simply fail once the socket
    // is full.
    clock.onWait = [&] {
      if (c.typesMeanwhile) send(s.sv[0], "keys typed", 10, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (c.xonAtMs >= 0 && !xonSent && clock.elapsedMs >= c.xonAtMs) {
        WriteAll(s.sv[0], "\x11");
        xonSent = true;
      }
      if (c.readEveryMs >= 0 && clock.elapsedMs - lastRead >= c.readEveryMs) {
        received += ReadAvailable(s.sv[0], 0);
        lastRead = clock.elapsedMs;
      }
    };
    std::string screen(64 * 1024, 'x');
    s.line->Send(screen);
    s.line->Flush();
    while (s.line->CharWaiting()) s.line->ReadChar();
    if (c.lostAtMs < 0) {
      EXPECT_FALSE(s.line->CarrierLost()) << c.what;
      received += ReadAvailable(s.sv[0]);
      // The typed keys can fill the receive buffer far enough for the line to put its own XOFF and
      // XON among the output, so these two are allowed and only the x bytes are counted.
      EXPECT_EQ(received.find_first_not_of("x\x13\x11"), std::string::npos) << c.what;
      EXPECT_EQ(std::count(received.begin(), received.end(), 'x'), 64 * 1024) << c.what;
    } else {
      EXPECT_TRUE(s.line->CarrierLost()) << c.what;
      EXPECT_GE(clock.elapsedMs, c.lostAtMs) << c.what;
      EXPECT_LE(clock.elapsedMs, c.lostAtMs + 2000) << c.what;
    }
  }
}

TEST(StreamLine, HangUpIsCarrierLossAfterTheTypedBytes) {
  SocketLine s;
  EXPECT_FALSE(s.line->CarrierLost());
  WriteAll(s.sv[0], "q");
  // Only the sending half is closed, so the line sees the q and then the end of input, and sv[0]
  // stays open for SocketLine's destructor to close.
  shutdown(s.sv[0], SHUT_WR);
  EXPECT_FALSE(s.line->CarrierLost());  // the q is still taken first
  EXPECT_EQ(s.line->ReadChar(), 'q');
  EXPECT_TRUE(s.line->CarrierLost());
}

TEST(StreamLine, BrokenOutputIsCarrierLoss) {
  SocketLine s;
  close(s.sv[0]);
  // Gives the destructor an open descriptor to close, since the socket's own is already gone.
  s.sv[0] = open("/dev/null", O_RDONLY);
  for (int i = 0; i < 3; ++i) s.line->Send(std::string(70000, 'x'));  // beyond the gathering: written
  EXPECT_TRUE(s.line->CarrierLost());
}

// A list asks whether its output can still reach anyone: a broken output
// says so at once, even while the caller's last keys still wait unread
// (CarrierLost waits for them to be read first).
TEST(StreamLine, OutputGoneAtOnceDespiteUnreadKeys) {
  SocketLine s;
  EXPECT_FALSE(s.line->OutputGone());
  WriteAll(s.sv[0], "keys");
  s.line->CharWaiting();
  close(s.sv[0]);
  s.sv[0] = open("/dev/null", O_RDONLY);
  for (int i = 0; i < 3; ++i) s.line->Send(std::string(70000, 'x'));
  EXPECT_TRUE(s.line->OutputGone());
  EXPECT_FALSE(s.line->CarrierLost());  // the typed keys are still taken first
  EXPECT_EQ(s.line->ReadChar(), 'k');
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
    // O_NONBLOCK belongs to the open pipe end, which other holders of it share, so the line has to
    // do its waiting without setting the flag on a descriptor it does not own.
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
  auto line = door::OpenLine(name, {}, error);
  ASSERT_TRUE(line) << error;
  line->Send("a\nb");
  line->Flush();
  EXPECT_EQ(ReadAvailable(master), "a\nb");  // no LF to CR LF translation
  // With ICRNL the carriage return would arrive as a line feed, and with ISIG the \x03 would raise
  // SIGINT instead of being read.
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
  // Default options leave the descriptor with the test, so the slave is still open afterwards and
  // tcgetattr can read the restored modes.
  line->Close();
  struct termios after {};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  close(master);
  close(slave);
}

// Each failure gives back no line and fills in error. A missing path reports the system's reason,
// while /dev/null can be opened and is refused for not being a terminal.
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
    EXPECT_FALSE(door::OpenLine(c.name, {}, error)) << c.name;
    EXPECT_EQ(error, c.error);
  }
}

TEST(OpenLine, InheritedSocket) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::string error;
  auto line = door::OpenLine("fd:" + std::to_string(sv[1]), {}, error);
  ASSERT_TRUE(line) << error;
  WriteAll(sv[0], "x");
  EXPECT_TRUE(line->CharWaiting());
  line->Close();
  EXPECT_EQ(fcntl(sv[1], F_GETFD), -1);  // handed over: the line closes it
  close(sv[0]);
}

}  // namespace
