// The detective notebook: its screen, the entry rules, the blood-room
// coordinates; and the two clue commands' screens and turn costs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/weapons_command_run.h"

namespace sleuther_test {
namespace {

// One character per entry: weapons 1 to 11 sit at index 0 to 10, suspects 12 to 22 at index 11 to
// 21. A dash is unmarked, an X marked.
const std::string kNewNotebook(22, '-');

// Joins the raw fields without trimming, so the tests also pin the padding: a coordinate of 4 has
// to come back as "4 ", and one never entered as two NUL bytes.
std::string NotebookReport(game::Visit& v) {
  return "nb=" + v.record.Notebook + ";v=" + v.record.BloodVertical + ";h=" +
         v.record.BloodHorizontal + ";";
}

// The notebook screen as the caller receives it, marks and blood room given.
std::string NotebookScreen(const std::string& marks, const std::string& blood) {
  // `marks` must hold all 22 characters, since the rows below index it up to 21. `blood` is the
  // finished text between the parentheses, comma included.
  const door::ColourCodes& c = Ansi();
  // Each label is padded to its column's width, so the mark that follows it lines up from row to
  // row.
  const char* rows[11][2] = {
      {"{1}  Keyboard Cable           ", "  {12} Larry Laserjet  "},
      {"{2}  Chip Puller              ", "  {13} Katie Keyboard  "},
      {"{3}  Soldering Iron           ", "  {14} Peter Procom    "},
      {"{4}  Coprocesser Removal Tool ", "  {15} Quigly Quantum  "},
      {"{5}  Hard Disk                ", "  {16} Cory Cumulus    "},
      {"{6}  IBM A/T Case             ", "  {17} Eliza Epson     "},
      {"{7}  Screwdriver              ", "  {18} Tommy Toshiba   "},
      {"{8}  Rom Inserter             ", "  {19} Dennis Dell     "},
      {"{9}  Shorted out Power Cord   ", "  {20} Veronica Vax    "},
      {"{10} Mac CRT Discharger       ", "  {21} Diane Dec       "},
      {"{11} BFH                      ", "  {22} Snidely Sysdyne "},
  };
  const std::string rule(57, '-');
  std::string s = ClearBytes() + Line(c.yellow + "     WEAPONS                          SUSPECTS") +
                  Line(c.green + rule) + "\r\n";
  // Row k shows two marks, its weapon's and that of the suspect 11 numbers higher: k = 0 pairs
  // entries 1 and 12, k = 10 pairs 11 and 22. Cyan is sent once, before the first row, and stays
  // in force until the green of the closing rule.
  for (int k = 0; k < 11; ++k) {
    s += Line((k == 0 ? c.cyan : "") + rows[k][0] + marks[k] + rows[k][1] + marks[k + 11]);
  }
  s += Line(c.green + rule) + Line(c.yellow + "{23} Blood Room Location  (" + blood + ")");
  return s;
}

// The input field is 20 blanks on blue; the cursor then goes back 20 columns, so that typing
// starts at the field's left edge.
std::string EntryPrompt() {
  return "\r\n" + Line(Ansi().green + "If inputing more than one number SEPERATE by a comma (1,2,3)") +
         "OR PRESS RETURN " + Ansi().bgBlue + Ansi().white + std::string(20, ' ') + "\x1b[20D";
}
// The trailing code sets the background back to black, which ends the blue of the input field.
const std::string kEnterEnd = "\r\n\x1b[40m";  // Enter in the line editor, for an ANSI caller

TEST(NotebookScreenTest, RowForRow) {
  struct Case {
    const char* name;
    std::string notebook, vertical, horizontal;
    std::string blood;  // shown inside the parentheses
  };
  // Built with an explicit length, because a std::string made from the literal "\0\0" would stop
  // at the first NUL and be empty.
  const std::string nulls(2, '\0');
  // Both NUL bytes and blanks count as no coordinate and show as nothing, while the comma is there
  // regardless: "7 " with "  " gives "7,". Padding is dropped too, so "3 " and "10" give "3,10".
  const Case cases[] = {
      {"a new player", kNewNotebook, nulls, nulls, ","},
      {"marks and a room", "X-X------X-X--------XX", "3 ", "10", "3,10"},
      {"only one coordinate", "XXXXXXXXXXXXXXXXXXXXXX", "7 ", "  ", "7,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    CommandRun run;
    // The values are passed in directly, so the screen is checked apart from the caller's record.
    // No steps are needed, as drawing it waits for no key.
    run.command = [&](game::Visit& v) { game::ShowNotebookScreen(v, c.notebook, c.vertical, c.horizontal); };
    CommandResult r = RunCommand(dir, {}, run);
    EXPECT_EQ(r.screen, NotebookScreen(c.notebook, c.blood));
  }
}

TEST(EditNotebookTest, EmptyEntryLeavesAtOnce) {
  GameDir dir;
  CommandRun run;
  run.command = game::EditNotebook;
  run.report = NotebookReport;
  // The screen is drawn once and not again after the empty line, and the record keeps its dashes
  // and NUL coordinates.
  CommandResult r = RunCommand(dir, {{"OR PRESS RETURN ", "\r"}}, run);
  EXPECT_EQ(r.screen, NotebookScreen(kNewNotebook, ",") + EntryPrompt() + kEnterEnd);
  EXPECT_EQ(r.report, "nb=" + kNewNotebook + ";v=" + std::string(2, '\0') + ";h=" +
                          std::string(2, '\0') + ";");
}

// Without ANSI the screen is cleared by a form feed, there are no colours, and the prompt ends in
// plain text with no blanks or cursor movement after it.
TEST(EditNotebookTest, APlainCallerGetsNoFieldAndNoCodes) {
  GameDir dir;
  CommandRun run;
  run.visit.facts = VisitOptions::RemotePlainCaller();
  run.command = game::EditNotebook;
  // Both lines are sent at the first prompt; the second, empty one waits in the input until the
  // redrawn screen asks again, and ends the command.
  CommandResult r = RunCommand(dir, {{"OR PRESS RETURN ", "4\r\r"}}, run);
  const std::string rule(57, '-');
  // Only the row of entry 4 differs between the two screens, so it is the one part passed in.
  auto screen = [&](const std::string& row5) {
    return "\f     WEAPONS                          SUSPECTS\r\n" + rule + "\r\n\r\n" +
           "{1}  Keyboard Cable           -  {12} Larry Laserjet  -\r\n"
           "{2}  Chip Puller              -  {13} Katie Keyboard  -\r\n"
           "{3}  Soldering Iron           -  {14} Peter Procom    -\r\n" +
           row5 +
           "{5}  Hard Disk                -  {16} Cory Cumulus    -\r\n"
           "{6}  IBM A/T Case             -  {17} Eliza Epson     -\r\n"
           "{7}  Screwdriver              -  {18} Tommy Toshiba   -\r\n"
           "{8}  Rom Inserter             -  {19} Dennis Dell     -\r\n"
           "{9}  Shorted out Power Cord   -  {20} Veronica Vax    -\r\n"
           "{10} Mac CRT Discharger       -  {21} Diane Dec       -\r\n"
           "{11} BFH                      -  {22} Snidely Sysdyne -\r\n" +
           rule + "\r\n{23} Blood Room Location  (,)\r\n\r\n" +
           "If inputing more than one number SEPERATE by a comma (1,2,3)\r\nOR PRESS RETURN ";
  };
  EXPECT_EQ(r.screen, screen("{4}  Coprocesser Removal Tool -  {15} Quigly Quantum  -\r\n") + "4\r\n" +
                          screen("{4}  Coprocesser Removal Tool X  {15} Quigly Quantum  -\r\n") + "\r\n");
}

TEST(EditNotebookTest, EntryRules) {
  struct Case {
    const char* typed;     // every line the caller enters, the final empty one included
    const char* notebook;  // afterwards
    const char* vertical;
    const char* horizontal;
  };
  // Holds NUL bytes, so it must be read with a length of 2, as the comparison below does; taken as
  // a C string it would be empty.
  const char* none = "\0\0";
  // A list is worked through from the left and ends at the first item that is empty or out of
  // range, keeping the marks made before it: "1,2,99,3" marks 1 and 2 but not 3, and ",5" marks
  // nothing. Entering a number again removes its mark. Fractions are rounded, 2.5 to 2 and 3.5 to
  // 4, yet 0.6 marks nothing. Entry 23 asks for two coordinates from 1 to 10, and the rest of its
  // list still counts: "23,5" also marks 5.
  const Case cases[] = {
      {"5\r\r", "----X-----------------", none, none},
      {"5\r5\r\r", "----------------------", none, none},
      {"22\r12\r1\r\r", "X----------X---------X", none, none},
      {"1,2,99,3\r\r", "XX--------------------", none, none},
      {"3,,14\r\r", "--X-------------------", none, none},
      {",5\r\r", "----------------------", none, none},
      {"0,5\r\r", "----------------------", none, none},
      {"5,\r\r", "----X-----------------", none, none},
      {"2.5\r3.5\r1.4\r\r", "XX-X------------------", none, none},  // a half to the even side
      {"0\r24\r-3\rabc\r0.6\r99\r \r\r", "----------------------", none, none},
      {"  7 and more\r\r", "------X---------------", none, none},
      {"23\r4\r6\r\r", "----------------------", "4 ", "6 "},
      {"3,14,23\r10\r1\r\r", "--X----------X--------", "10", "1 "},
      {"23,5\r2\r2\r\r", "----X-----------------", "2 ", "2 "},
      // 0, 11 and nothing ask again; a bad second coordinate asks for both.
      {"23\r0\r11\r\r3\r12\r5\r7\r\r", "----------------------", "5 ", "7 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    GameDir dir;
    CommandRun run;
    run.command = game::EditNotebook;
    run.report = NotebookReport;
    // All lines go out at the first prompt and are used up in turn by the later ones, coordinate
    // prompts included. Each row therefore ends with an empty line at the notebook prompt, which
    // lets the command return.
    CommandResult r = RunCommand(dir, {{"OR PRESS RETURN ", c.typed}}, run);
    EXPECT_EQ(r.report, std::string("nb=") + c.notebook + ";v=" + std::string(c.vertical, 2) +
                            ";h=" + std::string(c.horizontal, 2) + ";");
  }
}

TEST(EditNotebookTest, MarksTheCallersOwnRecordAndRedrawsAfterEachEntry) {
  GameDir dir;
  CommandRun run;
  // Starts from a record with one mark and a blood room, so the test sees an entry toggle both
  // ways: 1 loses its X, 12 gains one at index 11, and the coordinates stay as they were.
  run.setUp = [](game::Visit& v) {
    v.record.Notebook = "X---------------------";
    v.record.BloodVertical = "9 ";
    v.record.BloodHorizontal = "2 ";
  };
  run.command = game::EditNotebook;
  run.report = NotebookReport;
  CommandResult r = RunCommand(dir, {{"OR PRESS RETURN ", "1,12\r\r"}}, run);
  EXPECT_EQ(r.screen, NotebookScreen("X---------------------", "9,2") + EntryPrompt() + "1,12" +
                          kEnterEnd + NotebookScreen("-----------X----------", "9,2") +
                          EntryPrompt() + kEnterEnd);
  EXPECT_EQ(r.report, "nb=-----------X----------;v=9 ;h=2 ;");
}

TEST(EditNotebookTest, CoordinatePrompts) {
  GameDir dir;
  CommandRun run;
  run.command = game::EditNotebook;
  run.report = NotebookReport;
  // The 0 is refused and the first coordinate asked again. The 11 is refused as second coordinate,
  // which also discards the 4 before it, so 4 has to be typed once more before 6 completes the
  // pair.
  CommandResult r = RunCommand(dir, {{"OR PRESS RETURN ", "23\r0\r4\r11\r4\r6\r\r"}}, run);
  const door::ColourCodes& c = Ansi();
  // A coordinate has at most two digits, hence a field of two blanks with the cursor moved back by
  // two.
  const std::string field = c.bgBlue + c.white + "  \x1b[2D";
  const std::string first =
      c.yellow + "Input First or Vertical Room Coordinate (The number before the comma)" + field;
  const std::string second =
      c.green + "Input Second or Horizontal Room Coordinate (The number after the comma)" + field;
  // The notebook is not redrawn between the coordinate prompts, only once both values are
  // accepted, and then already with "4,6".
  EXPECT_EQ(r.screen, NotebookScreen(kNewNotebook, ",") + EntryPrompt() + "23" + kEnterEnd +
                          first + "0" + kEnterEnd + first + "4" + kEnterEnd + second + "11" +
                          kEnterEnd + first + "4" + kEnterEnd + second + "6" + kEnterEnd +
                          NotebookScreen(kNewNotebook, "4,6") + EntryPrompt() + kEnterEnd);
  EXPECT_EQ(r.report, "nb=" + kNewNotebook + ";v=4 ;h=6 ;");
}

std::string TurnsReport(game::Visit& v) { return "turns=" + std::to_string(v.TurnsLeft) + ";"; }

const std::string kQuestionPrompt = "Would you like to question this supect? It will cost three (3) turns!";

TEST(QuestionSuspectTest, ScreensAndTurns) {
  const door::ColourCodes& c = Ansi();
  const std::string prompt = "\r\n" + c.yellow + kQuestionPrompt + c.cyan + " [Y/N] ";
  struct Case {
    const char* name;
    int turns;
    std::vector<Step> steps;
    std::string screen;
    std::string report;
  };
  // Three turns is the lowest number that allows a question: with 2 the caller is turned away
  // before the prompt, with 3 he may ask and ends on 0. Declining costs nothing. Keys are accepted
  // in small letters too.
  const Case cases[] = {
      {"too few turns", 2, {{"}ontinue.", "C"}},
       Line(c.white + "You do not have enough turns to question this suspect!") + ScreenEnd(),
       "turns=2;"},
      {"no thanks", 20, {{"[Y/N] ", "n"}}, prompt, "turns=20;"},
      {"exactly three turns", 3, {{"[Y/N] ", "y"}, {"}ontinue.", "C"}},
       prompt + "\r\n" + "\r\n" + Line(c.magenta + "Larry Laserjet has seen the " + c.cyan + "Chip Puller") +
           ScreenEnd(),
       "turns=0;"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameDir dir;
    CommandRun run;
    // Makes the draw from 10 come out as 2, the Chip Puller, numbered as in the notebook. Only the
    // last case gets as far as drawing.
    run.fractions = {SequenceRandom::For(2, 10)};
    run.setUp = [&](game::Visit& v) { v.TurnsLeft = k.turns; };
    run.command = [](game::Visit& v) { game::QuestionSuspect(v, "Larry Laserjet"); };
    run.report = TurnsReport;
    CommandResult r = RunCommand(dir, k.steps, run);
    EXPECT_EQ(r.screen, k.screen);
    EXPECT_EQ(r.report, k.report);
  }
}

TEST(QuestionSuspectTest, DrawsOnPastTheMurderWeaponWithABlankLineEach) {
  GameDir dir;
  CommandRun run;
  // Screwdriver (7) is the murder weapon; three draws land on it.
  run.fractions = {SequenceRandom::For(7, 10), SequenceRandom::For(7, 10), SequenceRandom::For(7, 10),
                   SequenceRandom::For(10, 10)};
  run.command = [](game::Visit& v) { game::QuestionSuspect(v, "Diane Dec"); };
  run.report = TurnsReport;
  CommandResult r = RunCommand(dir, {{"[Y/N] ", "Y"}, {"}ontinue.", "C"}}, run);
  const door::ColourCodes& c = Ansi();
  // A question whose first draw is good sends two line ends between prompt and answer; the three
  // repeated draws add one each, making five.
  EXPECT_EQ(r.screen, "\r\n" + c.yellow + kQuestionPrompt + c.cyan + " [Y/N] " + "\r\n\r\n\r\n\r\n" +
                          "\r\n" + Line(c.magenta + "Diane Dec has seen the " + c.cyan + "Mac CRT Discharger") +
                          ScreenEnd());
  // The cost is taken once per question, however often the weapon is drawn again: 20 - 3 = 17.
  EXPECT_EQ(r.report, "turns=17;");
}

TEST(PeepHoleTest, ScreensAndNoCost) {
  const door::ColourCodes& c = Ansi();
  const std::string prompt =
      "\r\n" + c.yellow + "Very Lucky, you spotted a peep-hole! Would you like to look?" + c.green + " [Y/N]";
  struct Case {
    const char* name;
    std::vector<double> fractions;
    std::vector<Step> steps;
    std::string screen;
  };
  // Draws run from 1 to 10 in the order of the notebook's suspects, 11 below their numbers there:
  // 3 is Peter Procom, entry 14, and 8 is Dennis Dell, entry 19. A repeated draw leaves no trace,
  // so the last case has the same line ends as a plain look.
  const Case cases[] = {
      {"no thanks", {0.0}, {{"[Y/N]", "N"}}, prompt + "\r\n"},
      {"a look", {SequenceRandom::For(3, 10)}, {{"[Y/N]", "Y"}, {"}ontinue.", "c"}},
       prompt + "\r\n\r\n" + Line(c.magenta + "Looking through the hole you spot " + c.cyan + "Peter Procom") +
           ScreenEnd()},
      // Dennis Dell (8) is the murderer; draws on him are drawn again, silently.
      {"past the murderer",
       {SequenceRandom::For(8, 10), SequenceRandom::For(8, 10), SequenceRandom::For(1, 10)},
       {{"[Y/N]", "y"}, {"}ontinue.", "C"}},
       prompt + "\r\n\r\n" + Line(c.magenta + "Looking through the hole you spot " + c.cyan + "Larry Laserjet") +
           ScreenEnd()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameDir dir;
    CommandRun run;
    run.fractions = k.fractions;
    run.command = game::PeepHole;
    run.report = TurnsReport;
    CommandResult r = RunCommand(dir, k.steps, run);
    EXPECT_EQ(r.screen, k.screen);
    // The same total holds for every case, since looking is as free as declining.
    EXPECT_EQ(r.report, "turns=20;");
  }
}

}  // namespace
}  // namespace sleuther_test
