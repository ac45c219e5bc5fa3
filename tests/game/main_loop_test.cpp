// The main command loop: both menus, the keys and what they reach, the
// replies once the turns are spent, and the loop's own commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/colours.h"
#include "tests/support/game_fixture.h"
#include "tests/support/key_forms.h"

namespace sleuther_test {
namespace {

// Plays scripted visits and compares the bytes the caller receives with text built here, colour
// codes and line ends included. A test prepares a GameDir, lists steps (the text to wait for, then
// the keys to send), runs PlayVisit and checks that no step failed before it reads the output. The
// small builders below compose the expected screens, so one wording serves several tests. Where
// order matters, a search starts from the place of the previous match. Tests that look at saved
// data read the game directory once the visit is over.
const door::ColourCodes c = door::ColourCodes::Ansi();

// The visit ends by itself (no hang-up after the last step).
PlayOptions EndsByItself() {
  // Used by the tests whose script quits with Q. Scripts that end by waiting for a menu and
  // sending nothing keep the default, as such a visit would not end by itself.
  PlayOptions options;
  options.visit.hangUpAtEnd = false;
  return options;
}

std::string Line(const std::string& text) { return text + "\r\n"; }

std::string Location(int vertical, int horizontal) {
  // The clearing bytes come first, so a match also shows that the screen was cleared right before
  // the heading. The vertical coordinate is printed first: Location(4, 6) gives "Location (4,6)".
  return ClearBytes() + Line(c.magenta + "Location (" + std::to_string(vertical) + "," +
                             std::to_string(horizontal) + ")");
}

std::string MenuEnd(const door::ColourCodes& k) {
  // The colours are a parameter because MenuTest also runs with the plain set. The last line holds
  // nothing but the switch back to a black background, which ends the blue bar.
  return "\r\n" + Line(k.bgBlue + k.yellow +
                       "                      Please Choose a Key                    ") +
         Line(k.bgBlack);
}

std::string FullMenu(const door::ColourCodes& k) {
  // The text brings its own closing bracket, so entry("U", ") List Suspects") reads " (U) List
  // Suspects". The spaces that pad the left column are part of the compared bytes and put the
  // right column in its place.
  auto entry = [&](const std::string& key, const std::string& text) {
    return k.green + " (" + k.yellow + key + k.green + text;
  };
  return Line(k.yellow + "     Move (" + k.green + "N" + k.yellow + ") - (" + k.green + "S" +
              k.yellow + ")") +
         Line(k.yellow + "          (" + k.green + "E" + k.yellow + ") - (" + k.green + "W" +
              k.yellow + ")") +
         "\r\n" +
         Line(entry("U", ") List Suspects                  ") + entry("P", ") List Weapons")) +
         Line(entry("T", ") Take Weapon                    ") + entry("D", ") Drop Weapon")) +
         Line(entry("I", ") Inventory                      ") + entry("C", ") Team Menu")) +
         Line(entry("M", ") Make an Accusation             ") +
              entry("O", ") List other Players")) +
         Line(entry("F", ") Hall of Fame                   ") + entry("X", ") eXpert Menu")) +
         Line(entry("R", ") Remaining Time                 ") +
              entry("B", ") ReRead Messages")) +
         Line(entry("Q", ") Quit and Return to BBS")) +
         Line(entry("A", ") Add Data to Detective Notebook")) +
         Line(entry("H", ") Help Docs Barney Fife style.")) +
         Line(entry("Z", ") More Help Docs. If you don't remember Mayberry RFD.")) +
         Line(entry("L", ") Leave a message to another player or all players.")) + MenuEnd(k);
}

std::string ExpertMenu(const door::ColourCodes& k) {
  // Closes with the same MenuEnd as the full menu, and a step waiting for kMenuPrompt is met by
  // either of them.
  return Line(k.green + "N-S-E-W-U-P-T-D-I-M-L-A-H-F-R-B-C-L-X-Q") + MenuEnd(k);
}

void StandAt(GameDir& dir, int vertical, int horizontal) {
  // Empty grids keep stray weapons and suspects from adding lines or questions to the display. A
  // test that wants a weapon in the mansion places it after this call.
  dir.ClearGrids();
  dir.AddPlayer(MakePlayer("Test Caller", vertical, horizontal));
}

std::vector<Step> Then(const std::vector<Step>& more) {
  // Puts the start-up steps in front, so the first step given here meets the first menu of the
  // visit.
  std::vector<Step> steps = StartUpSteps();
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// `count` steps north and south in turn from where the player stands.
void Walk(std::vector<Step>& steps, int count) {
  // An even count ends where it began, an odd one a cell further north: 19 steps from (6,5) end on
  // (5,5). The start must not be in row 1, where the wall would refund the turn and ask for a C
  // that this script does not send.
  for (int i = 0; i < count; ++i) steps.push_back({kMenuPrompt, i % 2 == 0 ? "N" : "S"});
}

TEST(MenuTest, FullAndExpertMenusAsTheCallerSeesThem) {
  struct Case {
    const char* name;
    door::CallerFacts facts;
    door::ColourCodes colours;
  };
  // The facts decide what the visit sends and the colours what the test expects, so the two must
  // be changed together.
  const Case cases[] = {
      {"ansi", VisitOptions::RemoteAnsiCaller(), door::ColourCodes::Ansi()},
      {"plain", VisitOptions::RemotePlainCaller(), door::ColourCodes::Plain()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameDir dir;
    StandAt(dir, 10, 5);
    PlayOptions options;
    options.visit.facts = k.facts;
    // X is sent in both cases of the letter: the first leads from the full menu to the expert one,
    // the second back again. The last step only waits, so that the third menu is in the output.
    VisitResult r =
        PlayVisit(dir, Then({{kMenuPrompt, "X"}, {kMenuPrompt, "x"}, {kMenuPrompt, ""}}), options);
    ASSERT_EQ(r.failedStep, "");
    // Both menus are expected under 20 turns, which shows that switching between them costs
    // nothing.
    std::string turns = Line("You have " + k.colours.cyan + " 20 Turns left!") + "\r\n\r\n";
    std::string full = turns + FullMenu(k.colours);
    std::string expert = turns + ExpertMenu(k.colours);
    std::size_t first = r.output.find(full);
    ASSERT_NE(first, std::string::npos) << ScreenAt(r.output, full);
    // Starting at the first full menu makes the order count: full, expert, then full once more.
    std::size_t second = r.output.find(expert, first);
    ASSERT_NE(second, std::string::npos) << ScreenAt(r.output, expert, first);
    // X again brings the full menu back.
    EXPECT_NE(r.output.find(full, second), std::string::npos);
  }
}

TEST(MenuTest, EnterAndUnknownKeysOnlyRedraw) {
  GameDir dir;
  StandAt(dir, 10, 5);
  VisitResult r = PlayVisit(
      dir, Then({{kMenuPrompt, "\r"}, {kMenuPrompt, "?"}, {kMenuPrompt, "\x1b"}, {kMenuPrompt, ""}}));
  ASSERT_EQ(r.failedStep, "");
  // The end of a menu followed at once by the location leaves no room for a message, so a match
  // shows that the key printed nothing of its own.
  std::string redraw = MenuEnd(c) + Location(10, 5);
  std::size_t at = 0;
  // One pass for each key sent: return, question mark and a lone escape.
  for (int pass = 0; pass < 3; ++pass) {
    at = r.output.find(redraw, at);
    ASSERT_NE(at, std::string::npos) << "pass " << pass;
    // Without this step the next pass would find the same redraw again and one redraw would
    // satisfy all three.
    ++at;
  }
}

TEST(DispatchTest, MoveKeysInEitherCaseAndOnTheKeypad) {
  struct Case {
    std::string key, word;
    // Each case starts where the one before it ended, so the rows form a path from (5,5): N leads
    // to (4,5), s back to (5,5). A row put in between must fit that path.
    int vertical, horizontal;  // after the step
    bool local = false;        // typed on the sysop's keyboard
  };
  // One visit for each group: a visit has 20 turns.
  const std::vector<std::vector<Case>> groups = {
      {{"N", "North", 4, 5}, {"s", "South", 5, 5}, {"8", "North", 4, 5}, {"2", "South", 5, 5},
       {"E", "East", 5, 6},  {"w", "West", 5, 5},  {"6", "East", 5, 6},  {"4", "West", 5, 5},
       {"n", "North", 4, 5}, {"S", "South", 5, 5}, {"e", "East", 5, 6},  {"W", "West", 5, 5}},
      // The cursor keys, as the caller's terminal sends them in either form,
      // and from the local keyboard.
      {{"\x1b[A", "North", 4, 5}, {"\x1b[B", "South", 5, 5}, {"\x1b[C", "East", 5, 6}, {"\x1b[D", "West", 5, 5},
       {"\x1bOA", "North", 4, 5}, {"\x1bOB", "South", 5, 5}, {"\x1bOC", "East", 5, 6}, {"\x1bOD", "West", 5, 5},
       {"\x1b[A", "North", 4, 5, true}, {"\x1b[B", "South", 5, 5, true},
       {"\x1bOC", "East", 5, 6, true},  {"\x1b[D", "West", 5, 5, true}},
  };
  for (const std::vector<Case>& cases : groups) {
    GameDir dir;
    StandAt(dir, 5, 5);
    std::vector<Step> steps = StartUpSteps();
    // A local key goes into the third field of the step and leaves the second, the caller's own
    // input, empty.
    for (const Case& k : cases) steps.push_back(k.local ? Step{kMenuPrompt, "", k.key} : Step{kMenuPrompt, k.key});
    steps.push_back({kMenuPrompt, ""});
    PlayOptions options;
    // The second group types on the sysop's keyboard and needs the console; the first group runs
    // with it as well.
    options.visit.withConsole = true;
    VisitResult r = PlayVisit(dir, steps, options);
    ASSERT_EQ(r.failedStep, "");
    std::size_t at = 0;
    int turns = 20;
    for (const Case& k : cases) {
      SCOPED_TRACE("key " + (k.key[0] == '\x1b' ? "ESC" + k.key.substr(1) : k.key) + (k.local ? " (local)" : ""));
      // Counted down before the check because the display after a step already shows the new
      // number: 19 after the first key.
      --turns;
      std::string expected = Line(c.white + "Moving " + k.word) + "\r\n" + Location(k.vertical, k.horizontal);
      // The position stays at the start of the match, so neighbouring cases must name different
      // directions; two equal steps in a row could both be met by the same text.
      at = r.output.find(expected, at);
      ASSERT_NE(at, std::string::npos);
      std::string left = Line("You have " + c.cyan + " " + std::to_string(turns) + " Turns left!");
      // Equal positions mean that the first "You have " after the step is the line with the right
      // number of turns, not a later one.
      EXPECT_EQ(r.output.find(left, at), r.output.find("You have ", at));
    }
  }
}

// Every other cursor, editing and function key is one key that is no
// command: the location and the menu are shown again, nothing else happens.
// At the continue prompt none of them counts, not even those that end in C.
TEST(DispatchTest, EditingAndFunctionKeysAreNoCommandsAndDoNotContinue) {
  std::string others;
  int count = 0;
  for (const KeyForm& form : KeyForms()) {
    // Cursor keys are left out here because they would move the player at the menu. They stay in
    // the longer string below, since at the continue prompt they must not count either.
    if (IsCursorKey(form)) continue;
    others += form.bytes;
    ++count;
  }
  std::string all;
  for (const KeyForm& form : KeyForms()) all += form.bytes;
  GameDir dir;
  StandAt(dir, 10, 5);
  // The C after the key string waits for no text, because the ignored keys bring up no new prompt
  // to wait for. All the other keys are then sent at a single menu, and Q is the last command.
  VisitResult r = PlayVisit(
      dir, Then({{kMenuPrompt, "R"}, {"}ontinue.", all}, {"", "C"}, {kMenuPrompt, others}, {kMenuPrompt, "Q"}}),
      EndsByItself());
  ASSERT_EQ(r.failedStep, "");
  // One pause after R, and after it one menu for each key, then Q.
  std::size_t pause = r.output.find("min. remaining.");
  ASSERT_NE(pause, std::string::npos);
  // Cuts off the menu shown before R, so that the count below starts with the pause.
  std::string after = r.output.substr(pause);
  std::size_t menus = 0;
  for (std::size_t at = after.find(kMenuPrompt); at != std::string::npos; at = after.find(kMenuPrompt, at + 1)) ++menus;
  // The extra one is the menu that follows the pause. With three keys there would be four menus:
  // one after the C and one after each key. A sequence split into several keys would raise the
  // number.
  EXPECT_EQ(menus, static_cast<std::size_t>(count) + 1);
  EXPECT_EQ(after.find("Moving"), std::string::npos);
  // This screen would appear if the last byte of a sequence ending in C were taken for the command
  // C.
  EXPECT_EQ(after.find("Team  Menu"), std::string::npos);
  EXPECT_NE(after.find("RETURNING TO BBS"), std::string::npos);
}

TEST(DispatchTest, EveryCommandKeyReachesItsCommand) {
  struct Case {
    std::string key;
    std::string shows;   // a text of the command's own screen
    std::string answer;  // what takes the caller back to the menu
    std::string before = "";  // wait for this, too, before answering
  };
  // The move keys and X are missing here because the tests above cover them; Q closes the script.
  // Each answer must lead back to the menu, or the next key would land in the wrong screen.
  const Case cases[] = {
      {"U", "SUSPECTS!", "C"},
      {"P", "WEAPONS!", "C"},
      {"T", "There are no weapons in this area!", "C"},
      {"D", "You don't have a weapon Butthead!", "C"},
      {"O", "Other Players", "C"},
      {"I", "You are carrying nothing!", "C"},
      {"M", "Remember Correct Spelling Counts!", "N"},
      // A key typed while a document is paged would be taken by the pager.
      {"H", "Who did it, first page.", "C", "}ontinue."},
      {"Z", "Who did it, second page.", "C", "}ontinue."},
      {"F", "HALL OF FAME", "C"},
      {"A", "OR PRESS RETURN ", "\r"},
      {"R", "min. remaining.", "C"},
      {"L", "ENTER/RETURN ", "\r"},
      {"B", "End of messages......", "C"},
      {"C", "Team  Menu", "Q"},
  };
  for (bool lower : {false, true}) {
    SCOPED_TRACE(lower ? "lower case" : "upper case");
    GameDir dir;
    StandAt(dir, 10, 5);
    // Two different one-line documents make it visible which of them H and Z open, and keep each
    // to a single page.
    dir.Write("whotext.doc", "Who did it, first page.\r\n");
    dir.Write("helptwo.txt", "Who did it, second page.\r\n");
    std::vector<Step> steps = StartUpSteps();
    for (const Case& k : cases) {
      std::string key = k.key;
      // Works for capital letters only, which is what the table holds: 'U' becomes 'u'. The
      // answers stay as they are.
      if (lower) key[0] = static_cast<char>(key[0] - 'A' + 'a');
      steps.push_back({kMenuPrompt, key});
      if (k.before.empty()) {
        steps.push_back({k.shows, k.answer});
      } else {
        // Sends nothing: it only makes sure that the document's text has come before the script
        // waits for the prompt.
        steps.push_back({k.shows, ""});
        steps.push_back({k.before, k.answer});
      }
    }
    steps.push_back({kMenuPrompt, lower ? "q" : "Q"});
    steps.push_back({"Saving Data", ""});
    VisitResult r = PlayVisit(dir, steps, EndsByItself());
    EXPECT_EQ(r.failedStep, "");
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(gamefiles::Trimmed(dir.Players()[0].LastPlayDate), "12-20-2026");
  }
}

TEST(DispatchTest, WithoutTurnsMovesAndTakeGetTheNoTurnsReply) {
  struct Case {
    std::string key, reply;
    // Whether an empty line stands between the continue prompt and the next location. The moves
    // have it, the take does not.
    bool lastEmptyLine;
  };
  // The reply to E and 6 starts with a small letter, and the comparison is exact.
  const Case cases[] = {
      {"N", "You have no turns left!", true}, {"8", "You have no turns left!", true},
      {"S", "You have no turns left!", true}, {"2", "You have no turns left!", true},
      {"W", "You have no turns left!", true}, {"4", "You have no turns left!", true},
      {"E", "you have no turns left!", true}, {"6", "you have no turns left!", true},
      {"t", "You have no turns left!", false},
  };
  GameDir dir;
  StandAt(dir, 5, 5);
  std::vector<Step> steps = StartUpSteps();
  // Twenty steps use up all the turns and, being an even number, end on (5,5) again.
  Walk(steps, 20);
  for (const Case& k : cases) {
    steps.push_back({kMenuPrompt, k.key});
    steps.push_back({"ontinue.", "C"});
  }
  // Commands that cost nothing still work.
  steps.push_back({kMenuPrompt, "U"});
  steps.push_back({"SUSPECTS!", "C"});
  steps.push_back({kMenuPrompt, "Q"});
  steps.push_back({"Saving Data", ""});
  VisitResult r = PlayVisit(dir, steps, EndsByItself());
  ASSERT_EQ(r.failedStep, "");
  // The search begins at the first display with no turns left, which leaves the twenty paid steps
  // out of it.
  std::size_t at = r.output.find(Line("You have " + c.cyan + " 0 Turns left!"));
  ASSERT_NE(at, std::string::npos);
  for (const Case& k : cases) {
    SCOPED_TRACE("key " + k.key);
    // The reply follows the menu directly, so a "Moving" line in between would fail the test.
    std::string expected = MenuEnd(c) + Line(c.white + k.reply) + "\r\n" + ContinueBytes(c) +
                           (k.lastEmptyLine ? "\r\n" : "") + Location(5, 5);
    std::size_t found = r.output.find(expected, at);
    ASSERT_NE(found, std::string::npos) << ScreenAt(r.output, expected, at);
    // N and 8 expect the same text, as do the other pairs. Going one past the match makes each key
    // show a reply of its own.
    at = found + 1;
  }
  gamefiles::PlayerRecord saved = dir.Players()[0];
  // Neither the refused moves nor the refused take changed where the player stands.
  EXPECT_EQ(saved.Vertical, 5);
  EXPECT_EQ(saved.Horizontal, 5);
}

// A take that uses the last turn is told so at once; quitting with the
// weapon puts it back before the record is saved.
TEST(DispatchTest, TakingWithTheLastTurnThenQuitting) {
  GameDir dir;
  StandAt(dir, 6, 5);
  dir.PlaceWeapon(5, 5, "BFH");
  std::vector<Step> steps = StartUpSteps();
  Walk(steps, 19);  // ends on (5,5) with one turn left
  steps.push_back({kMenuPrompt, "T"});
  steps.push_back({"in your possession!", "C"});
  steps.push_back({"no turns left!", "C"});
  steps.push_back({kMenuPrompt, "Q"});
  steps.push_back({"random location!", "C"});
  steps.push_back({"Saving Data", ""});
  VisitResult r = PlayVisit(dir, steps, EndsByItself());
  ASSERT_EQ(r.failedStep, "");
  // The second reply comes without another key, right after the first pause. Its own pause runs
  // straight into the location, with no empty line.
  std::string take = Line("The BFH is in your possession!") + "\r\n" + ContinueBytes(c) + "\r\n" +
                     Line(c.white + "You have no turns left!") + "\r\n" + ContinueBytes(c) +
                     Location(5, 5);
  EXPECT_EQ(ScreenAt(r.output, take), take);
  std::string quit = Line(c.red + "RETURNING TO BBS") +
                     Line(c.white + "The weapon you were carrying has been left in a random location!") +
                     "\r\n" + ContinueBytes(c) + "\r\n" + Line(c.white + "Saving Data");
  EXPECT_EQ(ScreenAt(r.output, quit), quit);
  std::vector<std::string> weapons = dir.WeaponLines();
  // One line for each cell of the ten by ten mansion. Cell (5,5) is index 44, from 4 * 10 + 4, and
  // must be empty after the take; the weapon turns up on the first line.
  ASSERT_EQ(weapons.size(), 100u);
  EXPECT_EQ(weapons[0], "BFH");
  EXPECT_EQ(weapons[44], "");
}

TEST(LoopCommandsTest, RemainingTimeAndHelpScreens) {
  struct Case {
    std::string key, expected;
  };
  // Common to all three screens: each waits for a C and then shows the location again.
  const std::string pause = "\r\n" + ContinueBytes(c) + "\r\n";
  const Case cases[] = {
      {"R", "\r\n" + Line("You have  60 min. remaining.") + pause + Location(10, 5)},
      {"H", Line("Who did it, first page.") + pause + Location(10, 5)},
      {"z", Line("Who did it, second page.") + pause + Location(10, 5)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("key " + k.key);
    GameDir dir;
    StandAt(dir, 10, 5);
    dir.Write("whotext.doc", "Who did it, first page.\r\n");
    dir.Write("helptwo.txt", "Who did it, second page.\r\n");
    VisitResult r =
        PlayVisit(dir, Then({{kMenuPrompt, k.key}, {"ontinue.", "C"}, {kMenuPrompt, ""}}));
    ASSERT_EQ(r.failedStep, "");
    EXPECT_EQ(ScreenAt(r.output, k.expected), k.expected);
  }
}

}  // namespace
}  // namespace sleuther_test
