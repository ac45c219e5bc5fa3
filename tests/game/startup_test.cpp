// The start-up of a visit as the caller sees it: title, greetings, the day of
// the mystery, the last winner, the keypad hint, the position summary, the
// once-a-day refusal and the time limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/colours.h"
#include "door/rlogin_caller.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

// Plays scripted visits against a scratch game directory and compares the bytes sent to the caller
// with screens built here. Each test first puts its records, count.dat or sleuther.cfg in place,
// then hands PlayVisit a list of steps, each a text to wait for and the keys to answer it with;
// empty keys mean the step only waits. The helpers below assemble the expected screens from the
// shared ANSI codes, so a changed colour, blank or line end fails a test just as a changed word
// does.
const door::ColourCodes c = door::ColourCodes::Ansi();

// The visit ends by itself (no hang-up after the last step).
PlayOptions EndsByItself() {
  PlayOptions options;
  // With no hang-up to cut it short, the door has to reach its own end, which is what the tests
  // checking `finished` rely on.
  options.visit.hangUpAtEnd = false;
  return options;
}

std::string Line(const std::string& text) { return text + "\r\n"; }

// `first` is taken by value, so the added steps go into a copy and the list passed in stays as it
// was.
std::vector<Step> Join(std::vector<Step> first, const std::vector<Step>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

std::string Title() {
  // The last line holds nothing but the black background code, which ends the blue box behind the
  // game's name before the greeting is printed.
  return ClearBytes() + Line(c.bgBlack + c.blue + "Bramblewick And K.W.R.Z. BBS") +
         Line(c.yellow + "PRESENTS  " + c.bgBlue + c.white + " * SLEUTHER * ") + Line(c.bgBlack);
}

std::string PositionSummary(const std::string& lastMove, int vertical, int horizontal) {
  // The rows below open without a colour code because yellow is still in force, from this heading
  // or from the number that closes the row before.
  std::string screen = ClearBytes() + Line(c.yellow + "                       1 2 3 4 5 6 7 8 9 10");
  for (int k = 1; k <= 9; ++k) {
    std::string n = std::to_string(k);
    screen += Line("                     " + n + " " + c.blue + "- - - - - - - - - -" + c.yellow +
                   " " + n);
  }
  // Row 10 stays out of the loop because its number is two characters wide: one blank less in
  // front keeps its dashes under the same columns.
  screen += Line("                    10 " + c.blue + "- - - - - - - - - -" + c.yellow + " 10");
  screen += Line(c.yellow + "                       1 2 3 4 5 6 7 8 9 10");
  std::string v = std::to_string(vertical), h = std::to_string(horizontal);
  screen += "\r\n\r\n";
  // Vertical comes first in the pair, so (3,7) means row 3, column 7 of the grid above.
  screen += Line(c.green + "The last move you made was " + lastMove + " into location (" + v + "," +
                 h + ")");
  screen += Line(c.magenta + v + " Is your Vertical Position. (North/South)");
  screen += Line(c.cyan + h + " Is your Horizontal Position. (East/west)");
  return screen + "\r\n" + ContinueBytes(c) + "\r\n";
}

TEST(StartUpTest, NewPlayerIsWelcomedAndStartsInTheFoyer) {
  GameDir dir;
  VisitResult r = PlayVisit(dir, Join(StartUpSteps(), {{kMenuPrompt, ""}}));
  ASSERT_EQ(r.failedStep, "");
  // The expected text runs unbroken from the title to the position summary, which ties down the
  // order of the parts as well as their wording. With no stored record the caller gets the last
  // move "No Where" and the position (10,5).
  std::string expected = Title() + Line(c.green + "Welcome to Sleuther,  Test Caller") +
                         Line(c.white + "This is the 5th day of this Murder Mystery!") +
                         Line(c.magenta + "Nobody has won yet.") +
                         Line(c.yellow +
                              "You may use your Key-Pad to input Direction if your Num Lock is on.") +
                         "\r\n" + ContinueBytes(c) + PositionSummary("No Where", 10, 5);
  EXPECT_EQ(ScreenAt(r.output, expected), expected);
  // The summary only reports the position; this line, printed with the location itself, shows that
  // play really begins there.
  EXPECT_NE(r.output.find(c.magenta + "Location (10,5)\r\n"), std::string::npos);
}

TEST(StartUpTest, ReturningPlayerIsGreetedAndStartsWhereHeLeft) {
  GameDir dir;
  dir.AddPlayer(MakePlayer("Test Caller", 3, 7, "12-19-2026", "East"));
  VisitResult r = PlayVisit(dir, Join(StartUpSteps(), {{kMenuPrompt, ""}}));
  ASSERT_EQ(r.failedStep, "");
  std::string greeting = Title() + Line(c.yellow + "Glad you came back Test Caller") +
                         Line(c.white + "This is the 5th day of this Murder Mystery!");
  EXPECT_EQ(ScreenAt(r.output, greeting), greeting);
  std::string summary = PositionSummary("East", 3, 7);
  EXPECT_EQ(ScreenAt(r.output, summary), summary);
  EXPECT_NE(r.output.find(c.magenta + "Location (3,7)\r\n"), std::string::npos);
}

// Both coordinates lie outside 1 to 10, and the visit falls back to (10,5). The stored last move
// is kept: the summary says North, not the "No Where" of a new player.
TEST(StartUpTest, DamagedSavedPositionStartsInTheFoyer) {
  GameDir dir;
  dir.AddPlayer(MakePlayer("Test Caller", 0, 11));
  VisitResult r = PlayVisit(dir, Join(StartUpSteps(), {{kMenuPrompt, ""}}));
  ASSERT_EQ(r.failedStep, "");
  std::string summary = PositionSummary("North", 10, 5);
  EXPECT_EQ(ScreenAt(r.output, summary), summary);
}

TEST(StartUpTest, DayOfTheMysteryTakesItsSuffix) {
  struct Case {
    std::string countLine, shown;
    bool emptyLineAfter;
  };
  // A leading blank in count.dat does not reach the screen, so " 13" is shown as 13th. An empty
  // count leaves the bare suffix.
  const Case cases[] = {
      {" 1", "1st", false},    {"2", "2nd", false},     {"3", "3rd", false},
      {"4", "4th", false},     {"11", "11th", true},    {"12", "12th", true},
      {" 13", "13th", true},   {"21", "21st", false},   {"22", "22nd", false},
      {"23", "23rd", false},   {"111", "111st", false}, {"112", "112nd", false},
      {"", "th", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("count.dat \"" + k.countLine + "\"");
    GameDir dir;
    dir.SetDay(k.countLine);
    VisitResult r = PlayVisit(dir, {{"Press C", "C"}, {"Num Lock is on.", ""}});
    ASSERT_EQ(r.failedStep, "");
    // The last winner's line is part of the comparison so that the empty line is checked both
    // ways: required after 11th, 12th and 13th, and not allowed after the others.
    std::string expected = Line(c.white + "This is the " + k.shown + " day of this Murder Mystery!") +
                           (k.emptyLineAfter ? "\r\n" : "") + c.magenta + "Nobody has won yet.";
    EXPECT_EQ(ScreenAt(r.output, expected), expected);
  }
}

TEST(StartUpTest, SecondVisitOnTheSameDayIsRefusedAndWritesNothing) {
  GameDir dir;
  // A record ahead of the caller's makes the search go past the first one.
  dir.AddPlayer(MakePlayer("Someone Else", 1, 1));
  // Letter case and trailing blanks of the stored name do not matter.
  dir.AddPlayer(MakePlayer("TEST CALLER", 3, 7, "12-20-2026"));
  // Taken before the visit, so that the comparison at the end covers each byte of both files.
  std::string playersBefore = dir.Read("players.dat");
  std::string weaponsBefore = dir.Read("wea.dat");
  VisitResult r = PlayVisit(dir, {{"Press C", "C"}, {"Please try again tomorrow!!", "C"}},
                            EndsByItself());
  EXPECT_EQ(r.failedStep, "");
  EXPECT_TRUE(r.finished);
  // A refusal counts as a normal end of the door, not as an error.
  EXPECT_EQ(r.exitStatus, 0);
  std::string expected = Title() +
                         Line(c.green + "You have already played Sleuther! Today. Test Caller") +
                         Line(c.yellow + "Please try again tomorrow!!") + "\r\n" + ContinueBytes(c);
  EXPECT_EQ(ScreenAt(r.output, expected), expected);
  EXPECT_EQ(r.output.find("Murder Mystery!"), std::string::npos);
  EXPECT_EQ(dir.Read("players.dat"), playersBefore);
  EXPECT_EQ(dir.Read("wea.dat"), weaponsBefore);
}

TEST(StartUpTest, OnceADayFollowsTheDoorsClock) {
  struct Case {
    door::LocalTime now;
    std::string saved;
    bool refused;
  };
  // The calendar date decides, not the hours passed: a save dated 12-20 still blocks at 23:59:59
  // that day but no longer at 00:00:05 the next. The New Year cases make month and year change
  // along with the day.
  const Case cases[] = {
      {{2026, 12, 20, 23, 59, 59, 0}, "12-20-2026", true},
      {{2026, 12, 21, 0, 0, 5, 0}, "12-20-2026", false},
      {{2027, 1, 1, 9, 30, 0, 0}, "12-31-2026", false},
      {{2027, 1, 1, 9, 30, 0, 0}, "01-01-2027", true},
      {{2026, 12, 20, 12, 0, 0, 0}, "", false},  // reserved but never saved
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("saved \"" + k.saved + "\"");
    GameDir dir;
    dir.AddPlayer(MakePlayer("Test Caller", 3, 7, k.saved));
    PlayOptions options;
    options.visit.start = k.now;
    // A record never saved is a new player's.
    std::string next = k.refused          ? "Please try again tomorrow!!"
                       : k.saved.empty() ? "Welcome to Sleuther,  Test Caller"
                                         : "Glad you came back Test Caller";
    VisitResult r = PlayVisit(dir, {{"Press C", "C"}, {next, ""}}, options);
    EXPECT_EQ(r.failedStep, "");
  }
}

// The door's limit is lowered to the configured one, never raised.
TEST(StartUpTest, ConfiguredTimeLimitOnlyLowersTheDoorsLimit) {
  struct Case {
    std::string dropMinutes, configured, remaining;
  };
  // With 45 minutes from the host and 60 configured, 45 stays. Fractions are rounded with a half
  // going to the even neighbour, so 59.5 and 60.5 both show 60.
  const Case cases[] = {
      {"180", "60", "60"},   {"45", "60", "45"},   {"60", "60", "60"},
      {"180", "59.5", "60"}, {"180", "60.5", "60"}, {"180", " 90", "90"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dropMinutes + " minutes, configured \"" + k.configured + "\"");
    GameDir dir;
    // The limit is the fourth line of sleuther.cfg, so the three lines before it must be there
    // even when one is empty.
    dir.Write("sleuther.cfg", "Test\r\nSysop\r\n\r\n" + k.configured + "\r\n");
    PlayOptions options;
    options.visit.facts.minutes = k.dropMinutes;
    VisitResult r = PlayVisit(
        dir, Join(StartUpSteps(), {{kMenuPrompt, "R"}, {"min. remaining.", ""}}), options);
    ASSERT_EQ(r.failedStep, "");
    std::string expected = Line("You have  " + k.remaining + " min. remaining.");
    EXPECT_EQ(ScreenAt(r.output, expected), expected);
  }
}

// A board's caller over RLogin: the host sets no limit, sleuther.cfg does,
// and without a positive number there the fallback holds.
TEST(StartUpTest, ACallerWithoutAHostsLimitGetsTheConfiguredOneOrTheFallback) {
  struct Case {
    std::string configured, remaining;
  };
  // 90 shows that the fallback of 60 is no upper bound. Zero, a word and a negative number all
  // lead to the fallback.
  const Case cases[] = {{"90", "90"}, {"60", "60"}, {"0", "60"}, {"sixty", "60"}, {"-5", "60"}};
  for (const Case& k : cases) {
    SCOPED_TRACE("configured \"" + k.configured + "\"");
    GameDir dir;
    dir.Write("sleuther.cfg", "Test\r\nSysop\r\n\r\n" + k.configured + "\r\n");
    PlayOptions options;
    options.visit.facts.minutes = door::kRloginMinutes;
    // This option makes the difference for "sixty": with it the visit goes on with 60 minutes,
    // while the next test leaves it unset and the visit ends.
    options.minutesWhenNotConfigured = 60;
    VisitResult r = PlayVisit(
        dir, Join(StartUpSteps(), {{kMenuPrompt, "R"}, {"min. remaining.", ""}}), options);
    ASSERT_EQ(r.failedStep, "");
    std::string expected = Line("You have  " + k.remaining + " min. remaining.");
    EXPECT_EQ(ScreenAt(r.output, expected), expected);
  }
}

TEST(StartUpTest, TimeLimitThatIsNoNumberEndsTheVisit) {
  GameDir dir;
  dir.Write("sleuther.cfg", "Test\r\nSysop\r\n\r\nsixty\r\n");
  // The limit takes effect only after the position summary has been answered, so the caller still
  // sees the whole start-up, but neither the message check nor the menu.
  VisitResult r = PlayVisit(dir,
                            {{"Press C", "C"},
                             {"Num Lock is on.", "C"},
                             {"(East/west)", "C"},
                             {"**** Time Limit Exceeded. Call Back Tomorrow ****", ""}},
                            EndsByItself());
  EXPECT_EQ(r.failedStep, "");
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.output.find("Checking for messages"), std::string::npos);
  EXPECT_EQ(r.output.find(kMenuPrompt), std::string::npos);
}

}  // namespace
}  // namespace sleuther_test
