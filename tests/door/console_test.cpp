// The local console: the mirrored window, the status area and the
// terminal's modes.
#include "door/console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "tests/door/door_rig.h"
#include "tests/door/screen_model.h"

namespace {

using sleuther_test::DoorRig;
using sleuther_test::RigOptions;
using sleuther_test::ScreenModel;

ScreenModel Screen(DoorRig& rig) {
  ScreenModel s;
  s.Feed(rig.ConsoleOutput());
  return s;
}

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    struct pollfd p {fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(ConsoleLayout, StatusRowFieldsInTheStatusColours) {
  DoorRig rig;
  rig.Run([](door::Door& d) { d.PrintText("hello"); });
  ScreenModel s = Screen(rig);
  std::string row = s.Row(25);
  EXPECT_EQ(row.substr(1, 11), "Test Caller");
  EXPECT_EQ(row.substr(41, 10), "38400 Baud");
  EXPECT_EQ(row.substr(71), " 180 min.");  // the blank after it would be column 81
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(s.Attribute(25, c), 27) << "column " << c;
  EXPECT_EQ(s.Row(1).substr(0, 6), "hello ");
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorColumn(), 6);
}

TEST(ConsoleLayout, LocalModeShowsLocalMode) {
  RigOptions o;
  o.withLine = false;
  DoorRig rig(o);
  rig.Run([](door::Door& d) { d.PrintText("x"); });
  EXPECT_EQ(Screen(rig).Row(25).substr(41, 10), "Local Mode");
}

TEST(ConsoleLayout, OnlyTheTextWindowScrolls) {
  DoorRig rig;
  rig.Run([](door::Door& d) {
    for (int i = 1; i <= 30; ++i) d.PrintLine("L" + std::to_string(i));
  });
  ScreenModel s = Screen(rig);
  EXPECT_EQ(s.Row(1).substr(0, 3), "L8 ");
  EXPECT_EQ(s.Row(23).substr(0, 4), "L30 ");
  EXPECT_EQ(s.Row(24), std::string(80, ' '));
  EXPECT_EQ(s.Row(25).substr(1, 11), "Test Caller");
}

TEST(ConsoleLayout, TheCallsOwnSequencesStayOutOfTheStatusArea) {
  DoorRig rig;
  rig.Run([](door::Door& d) {
    d.PrintText("\x1b[2Jcleared");
    d.PrintText("\x1b[25;1HX");
  });
  ScreenModel s = Screen(rig);
  EXPECT_EQ(s.Row(24).substr(0, 2), "X ");
  EXPECT_EQ(s.Row(25).substr(1, 11), "Test Caller");
  EXPECT_EQ(s.Attribute(25, 1), 27);
}

TEST(ConsoleLayout, FormFeedClearsTheLocalScreenAndRedrawsTheStatus) {
  DoorRig rig;
  rig.Run([](door::Door& d) {
    d.PrintText("before");
    d.StatusLine("a remark");
    d.ClearScreen();
    d.PrintText("after");
  });
  ScreenModel s = Screen(rig);
  EXPECT_EQ(s.Row(1).substr(0, 6), "after ");
  EXPECT_EQ(s.Row(25).substr(1, 11), "Test Caller");
  EXPECT_EQ(s.Row(25).find("a remark"), std::string::npos);
}

TEST(ConsoleLayout, BackspaceErasesLocally) {
  DoorRig rig;
  rig.Run([](door::Door& d) { d.PrintText("ab\b"); });
  EXPECT_EQ(Screen(rig).Row(1).substr(0, 2), "a ");
}

struct RawConsole {
  explicit RawConsole(bool utf8 = false) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door::ConsoleOptions o;
    o.utf8 = utf8;
    console = std::make_unique<door::Console>(sv[1], sv[1], o);
    ReadAll(sv[0]);  // the set-up
  }
  ~RawConsole() {
    console.reset();
    close(sv[0]);
    close(sv[1]);
  }
  int sv[2];
  std::unique_ptr<door::Console> console;
};

TEST(ConsoleStatus, NeverWrittenInsideAnUnfinishedSequence) {
  RawConsole c;
  c.console->Echo("a\x1b[3");
  c.console->PutText(25, 72, "9");
  c.console->Echo("1mZ");
  std::string out = ReadAll(c.sv[0]);
  std::size_t status = out.find("\x1b" "7");
  std::size_t colour = out.find("\x1b[31mZ");
  ASSERT_NE(status, std::string::npos);
  ASSERT_NE(colour, std::string::npos);
  EXPECT_LT(status, colour);
  EXPECT_EQ(out.substr(0, 1), "a");
}

TEST(ConsoleStatus, WaitsWhileTheCallHasSavedTheCursor) {
  RawConsole c;
  c.console->Echo("\x1b[s");
  c.console->PutText(25, 2, "name");
  EXPECT_EQ(ReadAll(c.sv[0]), "\x1b[s");
  c.console->Echo("\x1b[u");
  std::string out = ReadAll(c.sv[0]);
  EXPECT_EQ(out.substr(0, 3), "\x1b[u");
  EXPECT_NE(out.find("name"), std::string::npos);
}

TEST(ConsoleStatus, CodePage437AsUnicodeOnAUtf8Terminal) {
  RawConsole c(true);
  c.console->Echo("\xb0\xdb");
  c.console->PutText(25, 1, "\xfe");
  std::string out = ReadAll(c.sv[0]);
  EXPECT_EQ(out.substr(0, 6), "\xe2\x96\x91\xe2\x96\x88");
  EXPECT_NE(out.find("\xe2\x96\xa0"), std::string::npos);
}

TEST(ConsoleTerminal, RawWhileInUseAndRestoredAfter) {
  int master, slave;
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  struct termios before {};
  tcgetattr(slave, &before);
  {
    door::Console console(slave, slave, {});
    struct termios during {};
    tcgetattr(slave, &during);
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_FALSE(during.c_lflag & ISIG);
    console.Restore();
    struct termios after {};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
  std::string out = ReadAll(master);
  EXPECT_EQ(out.substr(0, 7), "\x1b[1;24r");
  EXPECT_NE(out.find("\x1b[r"), std::string::npos);  // whole-screen scrolling again
  close(master);
  close(slave);
}

TEST(ConsoleTerminal, ShortTerminalKeepsTheStatusRowOnItsLastRow) {
  int master, slave;
  struct winsize ws {};
  ws.ws_row = 24;
  ws.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  {
    door::Console console(slave, slave, {});
    console.PutAttrText(25, 1, std::string(80, ' '), 27);
    console.PutText(25, 2, "Name");
    console.Echo("\x1b[24;1Hx");
  }
  ScreenModel screen(24, 80);
  std::string out = ReadAll(master);
  screen.Feed(out.substr(0, out.rfind("\x1b[r")));  // before the final hand-back
  EXPECT_EQ(screen.Row(24).substr(0, 6), " Name ");
  EXPECT_EQ(screen.Attribute(24, 1), 27);
  EXPECT_EQ(screen.Row(23).substr(0, 2), "x ");
  EXPECT_EQ(out.substr(0, 7), "\x1b[1;23r");
  close(master);
  close(slave);
}

TEST(ConsoleKeys, EscapeDelaySettlesALoneEscape) {
  RawConsole c;
  ASSERT_EQ(write(c.sv[0], "\x1b", 1), 1);
  c.console->Receive();
  ASSERT_TRUE(c.console->HasKey());
  EXPECT_EQ(c.console->TakeKey().text, "\x1b");
  ASSERT_EQ(write(c.sv[0], "\x1bj", 2), 2);
  c.console->Receive();
  ASSERT_TRUE(c.console->HasKey());
  EXPECT_TRUE(c.console->PeekKey().alt);
}

TEST(ConsoleKeys, ClosedTerminalIsGone) {
  RawConsole c;
  close(c.sv[0]);
  c.sv[0] = -1;
  c.console->Receive();
  EXPECT_TRUE(c.console->Gone());
  EXPECT_EQ(c.console->InputFd(), -1);
}

}  // namespace
