// Terminal output in scripted visits: the exact bytes the caller receives.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "door/clock.h"

#include "tests/door/screen_model.h"
#include "tests/support/visit_harness.h"

namespace {

using sleuther_test::RunVisit;
using sleuther_test::Step;
using sleuther_test::TempDir;
using sleuther_test::VisitOptions;
using sleuther_test::VisitResult;

const std::string kClear = sleuther_test::ClearBytes();
const std::string kMissing = "\r\n\r\nData file not found.\r\n\r\n";
const std::string kHeading = "\x1b[0m" + kClear + "Press S to Stop or P to Pause\r\n\r\n";
const std::string kMore = "\x1b[1m\x1b[32mMore \x1b[33mY\x1b[32m/\x1b[33mN\x1b[32m ? ";
// The prompt shows 11 characters, "More Y/N ? ", and an echoed answer makes 12, hence 12
// backspaces. Enter echoes nothing, and then the twelfth finds the cursor already at the left
// margin, where a backspace does not move it.
const std::string kBackOverPrompt = "\x1b[0m" + std::string(12, '\b');

VisitOptions In(const TempDir& dir, bool ansi = true) {
  VisitOptions o;
  o.facts = ansi ? VisitOptions::RemoteAnsiCaller() : VisitOptions::RemotePlainCaller();
  o.workDir = dir.path();
  return o;
}

std::string Numbered(int count, const std::string& end = "\r\n") {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "L" + std::to_string(i) + end;
  return s;
}

// Starting the door clears the screen before the body runs, which is the first clear expected.
// Counts of 0 and -3 print nothing, so after "ab" come one line end from PrintLine and two from
// NewLines(2). The status line adds nothing to the caller's bytes, and ExitDoor writes the closing
// line break, space and colour reset.
TEST(Output, TextLinesAndClearing) {
  VisitResult r = RunVisit(VisitOptions{}, {}, [](door::Door& d, sleuther_test::FakeClock&) {
    d.PrintText("a");
    d.PrintLine("b");
    d.NewLines(0);
    d.NewLines(-3);
    d.NewLines(2);
    d.ClearScreen();
    d.StatusLine("for the sysop only");
    d.ExitDoor();
  });
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, kClear + "ab\r\n\r\n\r\n" + kClear + "\r\n \x1b[0m\r\n");
}

// Terminals of today ignore a form feed: an ANSI caller gets the ANSI erase
// and cursor home after every one (DoorInit, ClearScreen, PageFile's
// heading), a plain caller the form feed alone. The local console clears
// itself on the form feed, and the caller's extra codes never reach it.
TEST(Output, EveryClearClearsForAnsiAndPlainCallers) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI caller" : "plain caller");
    TempDir dir;
    dir.Write("list.txt", "L1\r\n");
    VisitOptions o = In(dir, ansi);
    o.withConsole = true;
    VisitResult r = RunVisit(o, {}, [](door::Door& d, sleuther_test::FakeClock&) {
      d.PrintText("x");
      d.ClearScreen();
      d.PageFile("list.txt");
    });
    const std::string clear = sleuther_test::ClearBytes(ansi);
    EXPECT_EQ(r.output, clear + "x" + clear + (ansi ? "\x1b[0m" : "") + clear +
                            "Press S to Stop or P to Pause\r\n\r\nL1\r\n");
    // The console's own clears: at its start, then one for each form feed.
    std::size_t erases = 0;
    for (std::size_t at = r.consoleOutput.find("\x1b[2J"); at != std::string::npos;
         at = r.consoleOutput.find("\x1b[2J", at + 1)) {
      ++erases;
    }
    // One at the console's start plus one for each of the three form feeds. The count is the same
    // for both callers, which it would not be if the ANSI caller's own erase codes reached the
    // console.
    EXPECT_EQ(erases, 4u);
  }
}

// Without ANSI the colour strings are empty and the whole closing sequence is left out, line
// breaks included, so only the first form feed remains.
TEST(Output, PlainCallerEndsWithoutAColourReset) {
  VisitOptions o;
  o.facts = VisitOptions::RemotePlainCaller();
  VisitResult r = RunVisit(o, {}, [](door::Door& d, sleuther_test::FakeClock&) {
    EXPECT_EQ(d.Colours().red, "");
    d.ExitDoor();
  });
  EXPECT_EQ(r.output, "\f");
}

TEST(Output, StatusLineIsCentredOnTheLocalScreenOnly) {
  VisitOptions o;
  o.withConsole = true;
  VisitResult r = RunVisit(o, {}, [](door::Door& d, sleuther_test::FakeClock&) {
    d.StatusLine("Hello");
    d.PrintText("x");
  });
  EXPECT_EQ(r.output, kClear + "x");
  sleuther_test::ScreenModel screen;
  screen.Feed(r.consoleOutput);
  // 36 blanks, 5 letters and 30 blanks make up the 71 columns compared, which puts Hello in
  // columns 37 to 41.
  EXPECT_EQ(screen.Row(25).substr(0, 71), std::string(36, ' ') + "Hello" + std::string(30, ' '));
  EXPECT_TRUE(screen.StatusShowed(std::string(80, ' ')));  // StatusLine("") blanks the row
}

// The typed x is not in the allowed set and is passed over; c is, and comes back as C. Neither is
// echoed, so the output goes straight from the file's text to "=C".
TEST(ShowFile, ChoosesTheFileByGraphicsAndWaitsForAnAllowedKey) {
  struct Case {
    const char* what;
    bool ansi;
    bool ans, asc;  // which files exist (as welcome.ans / welcome.asc on disk)
    std::string shown;
  } cases[] = {
      {"ANSI caller, both files", true, true, true, "ANSI screen"},
      {"ANSI caller, only the plain file", true, false, true, "plain screen"},
      {"plain caller, both files", false, true, true, "plain screen"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.ans) dir.Write("welcome.ans", "ANSI screen");
    if (c.asc) dir.Write("welcome.asc", "plain screen");
    VisitResult r = RunVisit(In(dir, c.ansi), {{c.shown, "xc"}}, [](door::Door& d, sleuther_test::FakeClock&) {
      d.PrintText("=" + d.ShowFile("welcome", "c"));
    });
    EXPECT_EQ(r.failedStep, "") << c.what;
    EXPECT_EQ(r.output, sleuther_test::ClearBytes(c.ansi) + c.shown + "=C") << c.what;
  }
}

// A plain caller is not given the .ans file, so the screen counts as missing. No key is waited for
// and an empty one is returned, but the clock still moves on by 72 ticks.
TEST(ShowFile, MissingFileSaysSoAndReturnsAtOnce) {
  TempDir dir;
  dir.Write("welcome.ans", "only for ANSI callers");
  VisitResult r = RunVisit(In(dir, false), {}, [](door::Door& d, sleuther_test::FakeClock& clock) {
    int32_t before = door::TicksSinceMidnight(clock.Now());
    std::string key = d.ShowFile("welcome", "c");
    int32_t waited = door::TicksSinceMidnight(clock.Now()) - before;
    d.PrintText("=" + key + "," + std::to_string(waited));
  });
  EXPECT_EQ(r.output, "\f" + kMissing + "=,72");
}

// AskKey takes the G, which leaves the other typed bytes waiting when the display begins. One key
// is looked at after each 12 bytes: a c in front stops it at 12, while x and Y are thrown away at
// 12 and 24 and the c stops it at 36.
TEST(ShowFile, AnAllowedKeyStopsTheDisplayWithinTwelveBytes) {
  struct Case {
    const char* what;
    std::string typed;
    std::size_t shown;
  } cases[] = {
      {"key waiting before the display", "Gc", 12},
      {"other keys are dropped", "GxYc", 36},
      {"upper or lower case", "GC", 12},
  };
  std::string file;
  for (int i = 0; i < 10; ++i) file += "0123456789AB";
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("NEWS.ANS", file);
    VisitResult r = RunVisit(In(dir), {{"go", c.typed}}, [](door::Door& d, sleuther_test::FakeClock&) {
      d.AskKey("go", "G");
      d.PrintText("=" + d.ShowFile("NEWS", "cq"));
    });
    EXPECT_EQ(r.output, kClear + "go" + file.substr(0, c.shown) + "=C") << c.what;
  }
}

// The heading and its blank line take two rows of the first screen, so it holds 21 lines where
// later ones hold 23. With 45 lines the prompts come after L21 and L44, as 21 + 23 = 44. A prompt
// appears only when more lines follow, so 21 lines give none.
TEST(PageFile, ScreensMorePromptAndAnswers) {
  struct Case {
    const char* what;
    int lines;
    std::vector<Step> steps;
    std::string afterHeading;
  } cases[] = {
      {"21 lines fit on the first screen", 21, {}, Numbered(21)},
      {"22 lines: one prompt before the last, Enter not echoed", 22, {{" ? ", "\r"}},
       Numbered(21) + kMore + kBackOverPrompt + "L22\r\n"},
      {"y is echoed as Y", 22, {{" ? ", "y"}}, Numbered(21) + kMore + "Y" + kBackOverPrompt + "L22\r\n"},
      {"n is echoed as N and ends the listing", 30, {{" ? ", "n"}}, Numbered(21) + kMore + "N" + kBackOverPrompt},
      {"every later screen holds 23 lines", 45, {{" ? ", "\r"}, {" ? ", "Y"}},
       Numbered(21) + kMore + kBackOverPrompt + "L22\r\nL23\r\nL24\r\nL25\r\nL26\r\nL27\r\nL28\r\nL29\r\nL30\r\n"
           "L31\r\nL32\r\nL33\r\nL34\r\nL35\r\nL36\r\nL37\r\nL38\r\nL39\r\nL40\r\nL41\r\nL42\r\nL43\r\nL44\r\n" +
           kMore + "Y" + kBackOverPrompt + "L45\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("helptwo.txt", Numbered(c.lines));
    std::vector<Step> steps = c.steps;
    VisitResult r = RunVisit(In(dir), steps, [](door::Door& d, sleuther_test::FakeClock&) {
      // The file is on disk in lower case and is found all the same.
      d.PageFile("HELPTWO.TXT");
      d.PrintText("|end");
    });
    EXPECT_EQ(r.failedStep, "") << c.what;
    EXPECT_EQ(r.output, kClear + kHeading + c.afterHeading + "|end") << c.what;
  }
}

TEST(PageFile, LineEndsAndPlainCallers) {
  TempDir dir;
  // A bare LF goes out as CR LF, and \x1a ends the text: what follows is not shown, yet the line
  // it cuts off still gets its line end. A missing file brings only the message, without a clear
  // or heading.
  dir.Write("whotext.doc", "one\ntwo\r\nthree\x1a" "after the end mark\r\n");
  VisitResult r = RunVisit(In(dir, false), {}, [](door::Door& d, sleuther_test::FakeClock&) {
    d.PageFile("whotext.doc");
    d.PageFile("missing.doc");
  });
  EXPECT_EQ(r.output, "\f\fPress S to Stop or P to Pause\r\n\r\none\r\ntwo\r\nthree\r\n" + kMissing);
}

TEST(PageFile, StopKey) {
  TempDir dir;
  dir.Write("list.txt", Numbered(5));
  // The s is already waiting when the listing starts, and still L1 goes out whole, so a stop takes
  // effect between lines. Lower case works as well as the S in the heading.
  VisitResult r = RunVisit(In(dir), {{"go", "Gs"}}, [](door::Door& d, sleuther_test::FakeClock&) {
    d.AskKey("go", "G");
    d.PageFile("list.txt");
  });
  EXPECT_EQ(r.output, kClear + "go" + kHeading + "L1\r\n");
}

// No key is scripted, so the signal alone has to end WaitKey. The process is not killed: each
// visit finishes with status 0 and the caller gets the same closing bytes. Only the status row
// tells a hang-up from the other two.
TEST(Signals, TerminationAndHangUpEndTheCall) {
  struct Case {
    int signal;
    std::string output;
    const char* status;
  } cases[] = {
      {SIGTERM, kClear + "\r\n \x1b[0m\r\n", "  Returning to BBS..."},
      {SIGINT, kClear + "\r\n \x1b[0m\r\n", "  Returning to BBS..."},
      {SIGHUP, kClear + "\r\n \x1b[0m\r\n", "No Carrier, Communication Lost."},
  };
  for (const Case& c : cases) {
    VisitOptions o;
    o.withConsole = true;
    int sig = c.signal;
    VisitResult r = RunVisit(o, {}, [sig](door::Door& d, sleuther_test::FakeClock&) {
      raise(sig);
      d.WaitKey();
    });
    EXPECT_TRUE(r.finished) << c.signal;
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, c.output);
    sleuther_test::ScreenModel screen;
    screen.Feed(r.consoleOutput);
    EXPECT_TRUE(screen.StatusShowed(c.status)) << c.signal;
  }
}

}  // namespace
