// The keys of the form and of the new-game question, typed on a scripted
// terminal whose output is read back through a small screen.
#include "setup/setup_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/keys.h"
#include "setup/line_input.h"
#include "setup/setup_form.h"
#include "tests/setup/ansi_screen.h"

namespace {

using setup::FormEnd;
using setup::NewGameAnswer;
using setup::SetupSettings;
using sleuther_test::AnsiScreen;

// Lies outside 0 to 255, so no typed byte can be taken for it.
constexpr int kPause = -1000;  // in a script: the keyboard stays quiet for a while

// Plays both ends of a terminal: input comes from a fixed script and output piles up in one
// string. Nothing here waits for real time, so a pause is just an entry in the script.
class ScriptedTerminal : public setup::SetupTerminal {
 public:
  explicit ScriptedTerminal(std::vector<int> script, bool utf8 = true)
      : script_(std::move(script)), utf8_(utf8) {}

  int NextByte(int timeoutMs) override {
    // A finished script keeps answering kEnd however often it is asked, which is how a run without
    // a closing key comes to its end.
    if (next_ >= script_.size()) return kEnd;
    int byte = script_[next_];
    if (byte == kPause) {
      // A negative timeout means waiting without limit, so a timeout would be no valid answer
      // there. The pause is used up and the next entry is returned instead. With a limit, the same
      // pause gives one kTimeout, as when a lone Escape waits to see whether more bytes follow.
      if (timeoutMs < 0) {  // nobody waits forever in a test: skip the pause
        ++next_;
        return NextByte(timeoutMs);
      }
      ++next_;
      return kTimeout;
    }
    ++next_;
    return byte;
  }
  void Write(std::string_view bytes) override { output_.append(bytes); }
  bool Utf8() const override { return utf8_; }

  const std::string& output() const { return output_; }
  // Replays the whole output on a fresh 25 by 80 screen at each call. It suits UTF-8 runs only:
  // AnsiScreen would take a raw frame byte such as 0xc9 for the start of a two-byte character and
  // swallow the byte after it. Tests of raw terminals look at output() instead.
  AnsiScreen Screen() const {
    AnsiScreen screen;
    screen.Feed(output_);
    return screen;
  }

 private:
  std::vector<int> script_;
  std::size_t next_ = 0;
  bool utf8_;
  std::string output_;
};

// The cast keeps bytes above 0x7f positive where char is signed: 0xc3 becomes 195, as a terminal
// would deliver it.
std::vector<int> Typed(std::string_view text) {
  std::vector<int> bytes;
  for (char c : text) bytes.push_back(static_cast<unsigned char>(c));
  return bytes;
}

// Lets a script mix typed text with kPause, which has no place in a string.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The values stand in the order first name, last name, reserved line, time limit. Each run of the
// form starts from them, so an expected result that equals Shipped() means that nothing was
// changed in the end.
SetupSettings Shipped() { return {"Sysop", "Unknown", "", "60"}; }

struct FormRun {
  FormEnd end;
  SetupSettings settings;
  ScriptedTerminal terminal;
};

// Runs the form until it ends by itself or the script runs out. The reader and the writer both
// work on run.terminal, so the returned run holds everything that was written. A script without a
// final q or x leaves the last screen standing, which the screen tests make use of.
FormRun RunFormWith(std::vector<int> script, bool utf8 = true) {
  FormRun run{FormEnd::InputEnded, Shipped(), ScriptedTerminal(std::move(script), utf8)};
  setup::KeyReader keys(run.terminal);
  setup::ScreenWriter screen(run.terminal);
  run.end = setup::RunForm(keys, screen, run.settings);
  return run;
}

TEST(SetupFormKeys, EndingsAndEdits) {
  struct Case {
    const char* what;
    std::vector<int> script;
    FormEnd end;
    SetupSettings settings;
  };
  // Some strings are split, as in "\x7f" "e", because a hex escape takes in every hex digit after
  // it. X still leaves its edits in the settings, so only the end value tells that they were given
  // up. An empty name keeps the old one, but an empty G after 30 gives 60 again. In the Backspace
  // case the third \b meets an empty line and does nothing, so Cd remains.
  const Case cases[] = {
      {"q", Typed("q"), FormEnd::Save, Shipped()},
      {"Q", Typed("Q"), FormEnd::Save, Shipped()},
      {"x", Typed("x"), FormEnd::Abandon, Shipped()},
      {"X after edits", Typed("bJane\rg30\rX"), FormEnd::Abandon, {"Jane", "Unknown", "", "30"}},
      {"input ends", Typed(""), FormEnd::InputEnded, Shipped()},
      {"input ends in an edit", Typed("bJa"), FormEnd::InputEnded, Shipped()},
      {"B", Typed("bJane\rq"), FormEnd::Save, {"Jane", "Unknown", "", "60"}},
      {"C", Typed("CDoe\rq"), FormEnd::Save, {"Sysop", "Doe", "", "60"}},
      {"empty B and C keep the names", Typed("b\rc\rq"), FormEnd::Save, Shipped()},
      {"A, D and F throw the answer away", Typed("aJunk\rdJunk\rfJunk\rq"), FormEnd::Save, Shipped()},
      {"G within the range", Typed("g45abc\rq"), FormEnd::Save, {"Sysop", "Unknown", "", "45abc"}},
      {"G out of range", Typed("g9\rq"), FormEnd::Save, Shipped()},
      {"empty G", Typed("g30\rg\rq"), FormEnd::Save, Shipped()},
      {"E and other keys only redraw", Typed("e1!\r\x7fzq"), FormEnd::Save, Shipped()},
      {"Backspace and Delete take back characters", Typed("bJanx\x7f" "e\rcAb\b\b\bCd\rq"),
       FormEnd::Save, {"Jane", "Cd", "", "60"}},
      {"control keys in a line do nothing", Typed("bA\x01\x0c" "B\rq"), FormEnd::Save,
       {"AB", "Unknown", "", "60"}},
      {"cursor keys in a line do nothing", Typed("bA\x1b[DB\rq"), FormEnd::Save,
       {"AB", "Unknown", "", "60"}},
      // Cursor down is ESC [ B and ESC O B: its B is no letter of the form.
      {"cursor down", Typed("\x1b[Bq"), FormEnd::Save, Shipped()},
      {"cursor down, keypad form", Typed("\x1bOBq"), FormEnd::Save, Shipped()},
      {"F5", Typed("\x1b[15~q"), FormEnd::Save, Shipped()},
      {"ALT-X is not X", Typed("\x1bxq"), FormEnd::Save, Shipped()},
      {"a lone Escape, then X", Typed("\x1b") + std::vector<int>{kPause} + Typed("x"),
       FormEnd::Abandon, Shipped()},
      {"UTF-8 letters become code page 437", Typed("bJos\xc3\xa9\rq"), FormEnd::Save,
       {"Jos\x82", "Unknown", "", "60"}},
      {"characters the code page lacks are left out", Typed("bA\xe2\x82\xac" "B\xf0\x9f\x98\x80\rq"),
       FormEnd::Save, {"AB", "Unknown", "", "60"}},
      {"a broken UTF-8 character loses no key after it", Typed("bA\xc3" "B\xa9\rq"), FormEnd::Save,
       {"AB", "Unknown", "", "60"}},
  };
  // Every case gets a new terminal and new settings, so no edit carries over to the next. All four
  // settings are compared, which also catches an edit that lands in the wrong one.
  for (const Case& c : cases) {
    FormRun run = RunFormWith(c.script);
    EXPECT_EQ(run.end, c.end) << c.what;
    EXPECT_EQ(run.settings.SysopFirstName, c.settings.SysopFirstName) << c.what;
    EXPECT_EQ(run.settings.SysopLastName, c.settings.SysopLastName) << c.what;
    EXPECT_EQ(run.settings.ReservedLine, c.settings.ReservedLine) << c.what;
    EXPECT_EQ(run.settings.TimeLimitMinutes, c.settings.TimeLimitMinutes) << c.what;
  }
}

TEST(SetupFormKeys, RawTerminalBytesAreCodePage437) {
  // On a UTF-8 terminal a lone 0x82 would be a stray continuation byte. Here it has to arrive
  // unchanged as one character of the name.
  FormRun run = RunFormWith(Typed("bJos\x82\rq"), false);
  EXPECT_EQ(run.settings.SysopFirstName, "Jos\x82");
}

TEST(SetupFormKeys, AFloodOfTypingIsCutAtTheLineLimit) {
  // The 5000 must stay above kMaxLineLength, or nothing would be cut and the comparison would
  // fail. As all letters are alike, the test proves the length kept, not which end was dropped.
  FormRun run = RunFormWith(Typed("b" + std::string(5000, 'a') + "\rq"));
  EXPECT_EQ(run.settings.SysopFirstName, std::string(setup::kMaxLineLength, 'a'));
}

// The screen as drawn matches the form's grid, and the cursor waits at
// row 22, column 71 in dark grey on light grey.
TEST(SetupFormScreen, DrawnFormMatchesTheGrid) {
  // With an empty script the form is drawn and the first read already finds the end, so the output
  // is that of an untouched form.
  FormRun run = RunFormWith({});
  AnsiScreen screen = run.terminal.Screen();
  setup::ScreenGrid grid = setup::DrawForm(Shipped());
  for (int row = 1; row <= setup::ScreenGrid::kRows; ++row) {
    for (int column = 1; column <= setup::ScreenGrid::kColumns; ++column) {
      const setup::Cell& want = grid.at(row, column);
      const AnsiScreen::Cell& got = screen.at(row, column);
      // The screen holds UTF-8 and the grid holds code page bytes, so the text is converted back
      // first. The fatal checks stop at the first wrong cell rather than report up to 2000 of
      // them.
      ASSERT_EQ(setup::Cp437OfUtf8(got.text), want.ch) << row << "," << column;
      ASSERT_EQ(got.fg, want.colours.fg) << row << "," << column;
      ASSERT_EQ(got.bg, want.colours.bg) << row << "," << column;
    }
  }
  // Checks the characters themselves, without the conversion used above, which could hide an error
  // made the same way in both directions. The count is in cells, although each frame character
  // takes three bytes.
  EXPECT_EQ(screen.Text(1, 1, 5), " ╔═══");
  EXPECT_EQ(screen.cursorRow(), 22);
  EXPECT_EQ(screen.cursorColumn(), 71);
  // These are the colours in force for the next character written, not those of a cell.
  EXPECT_EQ(screen.fg(), setup::kDarkGrey);
  EXPECT_EQ(screen.bg(), setup::kLightGrey);
}

TEST(SetupFormScreen, RawTerminalGetsTheFrameAsCodePage437Bytes) {
  FormRun run = RunFormWith({}, false);
  EXPECT_NE(run.terminal.output().find("\xc9\xcd\xcd\xcd"), std::string::npos);
  EXPECT_NE(run.terminal.output().find("\xb0\xb0\xb0"), std::string::npos);
  // The double-line frame characters all begin with these two bytes in UTF-8, so finding none
  // shows that the frame was not sent in both forms.
  EXPECT_EQ(run.terminal.output().find("\xe2\x95"), std::string::npos);
}

// Each edit paints its blanks in light grey on blue at its place and echoes
// what is typed there in the same colours.
TEST(SetupFormScreen, EditsPaintTheirFieldAndEchoThere) {
  // The place where the edit starts and the width it paints. Each field ends in column 70, for
  // instance 25 + 46 - 1 for A and 46 + 25 - 1 for G.
  struct Case {
    char key;
    int row;
    int column;
    int blanks;
  };
  const Case cases[] = {
      {'a', 7, 25, 46}, {'b', 9, 33, 38}, {'c', 11, 33, 38},
      {'d', 13, 33, 38}, {'f', 17, 46, 25}, {'g', 19, 46, 25},
  };
  for (const Case& c : cases) {
    // The script stops without Enter, so the edit is still open and its field has not been drawn
    // over by the form.
    FormRun run = RunFormWith(Typed(std::string(1, c.key) + "Zy"));
    AnsiScreen screen = run.terminal.Screen();
    SCOPED_TRACE(std::string("key ") + c.key);
    EXPECT_EQ(screen.Text(c.row, c.column, 3), "Zy ");
    for (int column = c.column; column < c.column + c.blanks; ++column) {
      EXPECT_EQ(screen.at(c.row, column).fg, setup::kLightGrey) << column;
      EXPECT_EQ(screen.at(c.row, column).bg, setup::kBlue) << column;
    }
    // Column 71, the first one past the field, shows that the blanks stop in time.
    EXPECT_NE(screen.at(c.row, c.column + c.blanks).bg, setup::kBlue);
    EXPECT_EQ(screen.cursorRow(), c.row);
    // Two characters were echoed, so the cursor stands two columns past the start.
    EXPECT_EQ(screen.cursorColumn(), c.column + 2);
  }
}

TEST(SetupFormScreen, BackspaceBlanksTheCharacterOnTheField) {
  // A goes to column 33 and B to column 34. Taking B back has to blank column 34 in the field's
  // blue and leave the cursor there, ready for the next character.
  FormRun run = RunFormWith(Typed("bAB\x7f"));
  AnsiScreen screen = run.terminal.Screen();
  EXPECT_EQ(screen.Text(9, 33, 3), "A  ");
  EXPECT_EQ(screen.at(9, 34).bg, setup::kBlue);
  EXPECT_EQ(screen.cursorColumn(), 34);
}

TEST(SetupFormScreen, EveryKeyDrawsTheFormAgainWithTheNewValues) {
  // The e edits nothing, so the form is drawn once more before the input ends. Jane fills columns
  // 33 to 36 in the value's colours, and column 38 shows the blue foreground of the empty area, so
  // the edit's light grey on blue is gone.
  FormRun run = RunFormWith(Typed("bJane\re"));
  AnsiScreen screen = run.terminal.Screen();
  EXPECT_EQ(screen.Text(9, 33, 6), "Jane  ");
  EXPECT_EQ(screen.at(9, 33).fg, setup::kDarkGrey);
  EXPECT_EQ(screen.at(9, 33).bg, setup::kLightGrey);
  EXPECT_EQ(screen.at(9, 38).fg, setup::kBlue);
}

struct OfferRun {
  NewGameAnswer answer;
  ScriptedTerminal terminal;
};

// Works as RunFormWith does, but for the question alone. The first value of answer is only a
// placeholder until AskForNewGame returns.
OfferRun AskWith(std::string_view typed) {
  OfferRun run{NewGameAnswer::InputEnded, ScriptedTerminal(Typed(typed))};
  setup::KeyReader keys(run.terminal);
  setup::ScreenWriter screen(run.terminal);
  run.answer = setup::AskForNewGame(keys, screen);
  return run;
}

TEST(NewGameQuestion, AsksUntilYOrN) {
  // Only a line of exactly one letter counts. In the fifth case the empty line, maybe, no and " y"
  // are turned down one after the other, so N answers the fifth question. In the last case the n
  // has no Enter behind it, so the input ends without an answer.
  struct Case {
    const char* typed;
    NewGameAnswer answer;
    int questions;  // how often the question stands on the screen
  };
  const Case cases[] = {
      {"n\r", NewGameAnswer::No, 1},
      {"N\r", NewGameAnswer::No, 1},
      {"y\r", NewGameAnswer::Yes, 1},
      {"Y\r", NewGameAnswer::Yes, 1},
      {"\rmaybe\rno\r y\rN\r", NewGameAnswer::No, 5},
      {"yx\x7f\r", NewGameAnswer::Yes, 1},
      {"", NewGameAnswer::InputEnded, 1},
      {"nope", NewGameAnswer::InputEnded, 1},
  };
  const std::string question = "Would you like to Create a new game of Sleuther now {Y/N}";
  for (const Case& c : cases) {
    OfferRun run = AskWith(c.typed);
    SCOPED_TRACE(testing::PrintToString(c.typed));
    EXPECT_EQ(run.answer, c.answer);
    AnsiScreen screen = run.terminal.Screen();
    for (int i = 0; i < c.questions; ++i) {
      // The first question stands in row 4 and each repeat one row lower. The text is plain ASCII,
      // so its size in bytes is also its width in columns.
      EXPECT_EQ(screen.Text(4 + i, 1, static_cast<int>(question.size())), question) << "row " << 4 + i;
    }
    // The row below the last question must be blank, or the question was asked once too often.
    EXPECT_EQ(screen.Text(4 + c.questions, 1, 5), "     ");
  }
}

TEST(NewGameQuestion, ScreenStandsInTheFormsLastColours) {
  OfferRun run = AskWith("maybe\r");
  AnsiScreen screen = run.terminal.Screen();
  const std::string done = "Have successfully created the SLEUTHER.CFG control file.";
  EXPECT_EQ(screen.Row(1), std::string(80, ' '));
  // The extra column checks that nothing follows the message.
  EXPECT_EQ(screen.Text(2, 1, static_cast<int>(done.size()) + 1), done + " ");
  EXPECT_EQ(screen.Row(3), std::string(80, ' '));
  // The question is 57 characters long, so its closing brace stands in column 57 and the typed
  // answer begins right behind it.
  EXPECT_EQ(screen.Text(4, 57, 7), "}maybe ");
  // Looks at both edges and at the last row, so colours that cover only the text would not pass.
  for (int row : {1, 2, 3, 25}) {
    EXPECT_EQ(screen.at(row, 1).fg, setup::kDarkGrey) << row;
    EXPECT_EQ(screen.at(row, 80).bg, setup::kLightGrey) << row;
  }
  EXPECT_EQ(screen.at(4, 60).fg, setup::kDarkGrey);
}

TEST(ClosingScreen, ClearsToLightGreyOnBlackAndResetsTheColours) {
  ScriptedTerminal terminal({});
  setup::ScreenWriter screen(terminal);
  // Fills the screen first, otherwise the blank rows below would prove nothing about clearing.
  screen.Draw(setup::DrawForm(Shipped()));
  setup::ClosingScreen(screen);
  AnsiScreen shown = terminal.Screen();
  for (int row : {1, 12, 25}) {
    EXPECT_EQ(shown.Row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(shown.at(row, 40).fg, setup::kLightGrey) << row;
    EXPECT_EQ(shown.at(row, 40).bg, setup::kBlack) << row;
  }
  // Clearing paints cells in the colours in force, so the reset has to come after it. That is why
  // the cells are light grey on black while the current colours are the terminal's own.
  EXPECT_EQ(shown.fg(), AnsiScreen::kDefault);
  EXPECT_EQ(shown.bg(), AnsiScreen::kDefault);
}

}  // namespace
