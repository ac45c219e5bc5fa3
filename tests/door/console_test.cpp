// The local console: the mirrored window, the status area and the
// terminal's modes.
#include "door/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "door/console_output.h"
#include "tests/door/door_rig.h"
#include "tests/door/screen_model.h"
#include "tests/support/visit_harness.h"

namespace {

using sleuther_test::DoorRig;
using sleuther_test::RigOptions;
using sleuther_test::ScreenModel;

// Replays everything the console was sent through a model terminal, so the tests judge what a
// sysop would see rather than the exact bytes.
ScreenModel Screen(DoorRig& rig) {
  ScreenModel s;
  s.Feed(rig.ConsoleOutput());
  return s;
}

// Reads until the descriptor stays quiet for 50 ms, reaches its end or fails. Polling first keeps
// the blocking read from hanging, at the price of that pause on a descriptor that stays open.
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

// Row strings count from 0 and columns from 1, so substr(1, 11) is columns 2 to 12. The cursor
// checks show that drawing the status leaves the call's cursor right after "hello".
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
    // Row 25 is outside the call's window, so the X lands on row 24 instead.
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

// A bare backspace only moves a terminal's cursor, so the b would stay visible if the console
// passed it on unchanged.
TEST(ConsoleLayout, BackspaceErasesLocally) {
  DoorRig rig;
  rig.Run([](door::Door& d) { d.PrintText("ab\b"); });
  EXPECT_EQ(Screen(rig).Row(1).substr(0, 2), "a ");
}

// A console on one end of a socket pair, for tests that look at exact bytes. It reads and writes
// sv[1]; the test holds sv[0], where reading gives the console's output and writing supplies keys.
struct RawConsole {
  explicit RawConsole(bool utf8 = false) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door::ConsoleOptions o;
    o.utf8 = utf8;
    console = std::make_unique<door::Console>(sv[1], sv[1], o);
    ReadAll(sv[0]);  // the set-up
  }
  ~RawConsole() {
    // The console goes first, while its descriptor is still open; left to the member's own
    // destruction, it would outlive the closes below.
    console.reset();
    close(sv[0]);
    close(sv[1]);
  }
  int sv[2];
  std::unique_ptr<door::Console> console;
};

TEST(ConsoleStatus, NeverWrittenInsideAnUnfinishedSequence) {
  RawConsole c;
  // The colour sequence ESC[31m is cut in two, with a status write in between. The console must
  // hold the unfinished half back, giving "a", the status text, then the whole sequence and Z.
  c.console->Echo("a\x1b[3");
  c.console->PutText(25, 72, "9");
  c.console->Echo("1mZ");
  std::string out = ReadAll(c.sv[0]);
  // The literal is split because "\x1b7" would be read as one longer hex escape. ESC 7 saves the
  // cursor, which marks the start of the status write.
  std::size_t status = out.find("\x1b" "7");
  std::size_t colour = out.find("\x1b[31mZ");
  ASSERT_NE(status, std::string::npos);
  ASSERT_NE(colour, std::string::npos);
  EXPECT_LT(status, colour);
  EXPECT_EQ(out.substr(0, 1), "a");
}

// A terminal keeps one saved cursor position, and a status write saves the cursor too. Written
// between the call's save and restore, it would send the call back to the wrong place, so it is
// held until ESC[u has gone out.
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

// Bytes b0, db and fe are the light shade, full block and small square of code page 437, which
// become U+2591, U+2588 and U+25A0, three UTF-8 bytes each.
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
    // Without these three modes keys arrive one at a time, are not echoed by the terminal, and
    // Ctrl-C comes in as a key instead of a signal.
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

// With 24 rows the status row, still addressed as 25, moves to row 24 and the text window shrinks
// to rows 1 to 23. The call's move to row 24 is therefore held to row 23.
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

// An escape byte may be the Escape key or the start of a longer key. Alone, it becomes Escape once
// the delay runs out; with j right behind it, the two make one Alt key.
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
  // Marks the end as closed, so the destructor cannot close a descriptor that has since been given
  // the same number.
  c.sv[0] = -1;
  c.console->Receive();
  EXPECT_TRUE(c.console->Gone());
  EXPECT_EQ(c.console->InputFd(), -1);
}

}  // namespace

namespace stall {

// A pseudo-terminal of 80 x 25 for a console, its other side not blocking.
struct Terminal {
  Terminal() {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    // A read with nothing waiting then fails at once, which is what ends the loop in Take.
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Terminal() {
    close(master);
    close(slave);
  }
  // What the terminal has been sent and not yet read.
  std::string Take() {
    std::string out;
    char buf[8192];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
  int master = -1, slave = -1;
};

void ExpectSameScreen(const ScreenModel& got, const ScreenModel& want) {
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(got.Row(r), want.Row(r)) << "row " << r;
    for (int c = 1; c <= 80; ++c) {
      if (got.Attribute(r, c) != want.Attribute(r, c)) {
        ADD_FAILURE() << "attribute of row " << r << ", column " << c << ": " << got.Attribute(r, c) << " for "
                      << want.Attribute(r, c);
        // One wrong attribute per row is enough; a shifted screen would otherwise report up to
        // 2000 failures.
        break;
      }
    }
  }
  EXPECT_EQ(got.CursorRow(), want.CursorRow());
  EXPECT_EQ(got.CursorColumn(), want.CursorColumn());
}

}  // namespace stall

// A sysop's terminal that nobody reads never holds the call up: what waits
// for it stays bounded, the rest is dropped, and once the terminal reads
// again its whole screen is redrawn, so it shows what it would have shown.
TEST(ConsoleStall, NeverWaitsAndRedrawsTheWholeScreenOnceItDrains) {
  alarm(60);  // a console write that waits for the terminal would hang here
  stall::Terminal stalledTerminal, readTerminal;
  door::Console stalled(stalledTerminal.slave, stalledTerminal.slave, {});
  door::Console reference(readTerminal.slave, readTerminal.slave, {});
  std::string referenceBytes;
  // Gives both consoles the same operation but empties only the reference terminal. That must
  // happen after each step, or the reference would stall too and its screen would prove nothing.
  auto both = [&](const std::function<void(door::Console&)>& op) {
    op(stalled);
    op(reference);
    referenceBytes += readTerminal.Take();
  };
  both([](door::Console& c) {
    c.PutAttrText(25, 1, std::string(80, ' '), 27);
    c.PutText(25, 2, "Test Caller");
  });
  for (int i = 0; i < 5000; ++i) {
    std::string line = "\x1b[1;3" + std::to_string(i % 7 + 1) + "mLine " + std::to_string(i) +
                       " of the mirrored call \xb0\xb1\xb2\xdb\x1b[0m\r\n";
    both([&](door::Console& c) { c.Echo(line); });
    if (i % 500 == 0) {
      both([&](door::Console& c) { c.PutText(25, 72, " " + std::to_string(180 - i / 500) + " min. "); });
    }
    EXPECT_LE(stalled.PendingBytes(), door::ConsoleOutput::kMostPending);
  }
  // Leaves a background colour set and the cursor placed by a save and restore, so the redraw has
  // to bring back more than the text.
  both([](door::Console& c) { c.Echo("\x1b[44mthe last \x1b[s\x1b[10;5Hout\x1b[uwords"); });

  // The terminal reads again: what it had taken, then the redraw.
  std::string stalledBytes;
  // Each read makes room for Pump to send more. An empty read alone could be a mere gap, so the
  // loop also waits until the console has no output left to send.
  for (int round = 0; round < 1000; ++round) {
    std::string got = stalledTerminal.Take();
    stalledBytes += got;
    stalled.Pump();
    if (got.empty() && stalled.OutputFdToWaitOn() < 0) break;
  }
  alarm(0);
  // Fewer bytes than the reference means some were dropped, so the matching screens below come
  // from the redraw.
  EXPECT_LT(stalledBytes.size(), referenceBytes.size()) << "the terminal was never stalled";
  ScreenModel got, want;
  got.Feed(stalledBytes);
  want.Feed(referenceBytes);
  EXPECT_EQ(want.Row(25).substr(0, 12), " Test Caller");
  EXPECT_EQ(want.Row(25).substr(71, 8), " 171 min");
  stall::ExpectSameScreen(got, want);
}

// The same in a call: ten help pages with the sysop's terminal stalled, and
// the caller's hang-up, take the door the time they take without it; once
// the terminal reads again the door redraws it at its next wait.
TEST(ConsoleStall, TenHelpPagesAndAHangUp) {
  alarm(60);
  sleuther_test::TempDir dir;
  std::string help;
  // Pages of colour text, more than the stalled terminal and the console's
  // bound together hold.
  for (int n = 1; n <= 60; ++n) {
    help += "Help line " + std::to_string(n) + " with some words in it";
    // Eight coloured groups of 16 bytes bring a line to about 164 bytes, so ten showings of the
    // file send roughly 98,000.
    for (int k = 0; k < 8; ++k) help += "\x1b[1;3" + std::to_string(k) + "m\xdb\xb2\xb1\xb0\x1b[0m ";
    help += "\r\n";
  }
  dir.Write("help.txt", help);
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  RigOptions o;
  o.consoleStalls = true;
  DoorRig rig(o);
  // Key times are seconds on the rig's clock. Page 0 gets its keys at 1, 1.5 and 2, page 9 at 19,
  // 19.5 and 20, so the pages must be done at 20 if the stalled console costs no time.
  for (int page = 0; page < 10; ++page) {
    rig.TypeAt(1 + 2 * page, "\r");    // the More prompts
    rig.TypeAt(1.5 + 2 * page, "\r");
    rig.TypeAt(2 + 2 * page, "C");     // the continue prompt
  }
  rig.TypeAt(30, "k");
  long long pagesDoneMs = 0;
  std::string screenAfterRedraw;
  int status = rig.Run([&](door::Door& d) {
    for (int page = 0; page < 10; ++page) {
      d.PageFile("help.txt");
      d.AskKey("Press C", "C");
    }
    pagesDoneMs = rig.clock.ElapsedMs();
    rig.ResumeConsole();
    d.WaitKey();
    ScreenModel s;
    s.Feed(rig.ConsoleOutput());
    // The bar between rows lets the searches below demand that a text starts its row.
    for (int r = 1; r <= 25; ++r) screenAfterRedraw += s.Row(r) + "|";
    // (The redraw starts with a reset and the whole screen's erase.)
    EXPECT_NE(rig.ConsoleOutput().find("\x1b[0m\x1b[r\x1b[2J"), std::string::npos) << "nothing was dropped";
    rig.HangUp();
    d.WaitKey();
  });
  alarm(0);
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  ASSERT_EQ(chdir(before), 0);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(pagesDoneMs / 1000.0, 20, 0.1);
  // The key at 30 ends the first wait. The hang-up then takes 18 ticks at 18.2 a second, about
  // 0.99 s, so the run ends near 30.99.
  EXPECT_NEAR(rig.clock.ElapsedMs() / 1000.0, 30 + 18 / 18.2, 0.1);  // the hang-up's second
  EXPECT_NE(screenAfterRedraw.find("|Help line 60 with some words in it"), std::string::npos) << screenAfterRedraw;
  EXPECT_NE(screenAfterRedraw.find("|Press C"), std::string::npos) << screenAfterRedraw;
  EXPECT_NE(screenAfterRedraw.find("Test Caller"), std::string::npos) << screenAfterRedraw;
}
