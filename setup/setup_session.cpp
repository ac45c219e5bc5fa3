/*
 * Leads the sysop through the form and the question after it. RunForm draws, takes one key and
 * either ends or lets EditField read a line into the caller's settings, then draws again with the
 * new values. Changes stay in memory: the caller writes them or not by the FormEnd it gets.
 * AskForNewGame announces that the file was created, so it belongs after a successful write.
 */
#include "setup/setup_session.h"

#include "door/text.h"
#include "setup/line_input.h"
#include "setup/setup_form.h"

namespace setup {

namespace {

constexpr Colours kClosingColours{kLightGrey, kBlack};

// Changes a to z alone, without the locale: 'q' is 113 - 97 + 65 = 81, 'Q'. Bytes from 128 up pass
// unchanged.
char UpperKey(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : static_cast<char>(byte);
}

void ShowForm(ScreenWriter& screen, const SetupSettings& settings) {
  screen.Draw(DrawForm(settings));
  screen.SetColours(kValueColours);
  screen.MoveTo(kCursorRow, kCursorColumn);
}

// Paints the field's blanks, reads the answer on them and stores it; false
// when the input ended meanwhile.
bool EditField(const FieldEdit& edit, KeyReader& keys, ScreenWriter& screen,
               SetupSettings& settings) {
  screen.SetColours(kEditColours);
  screen.MoveTo(edit.row, edit.column);
  screen.Text(std::string(static_cast<std::size_t>(edit.blanks), ' '));
  // Writing the blanks moved the cursor to their end; the answer has to start at the first one.
  screen.MoveTo(edit.row, edit.column);
  std::optional<std::string> answer = ReadTypedLine(keys, screen);
  // No value means the input ended. An empty line is a value and goes on to ApplyEdit.
  if (!answer) return false;
  ApplyEdit(edit, *answer, settings);
  return true;
}

}  // namespace

FormEnd RunForm(KeyReader& keys, ScreenWriter& screen, SetupSettings& settings) {
  for (;;) {
    ShowForm(screen, settings);
    Key key = keys.Next();
    if (key.kind == Key::Kind::End) return FormEnd::InputEnded;
    if (key.kind != Key::Kind::Byte) continue;
    char letter = UpperKey(key.byte);
    if (letter == 'Q') return FormEnd::Save;
    // Edits already made remain in settings, so the caller must not write them.
    if (letter == 'X') return FormEnd::Abandon;
    if (const FieldEdit* edit = FindFieldEdit(letter)) {
      if (!EditField(*edit, keys, screen, settings)) return FormEnd::InputEnded;
    }
  }
}

NewGameAnswer AskForNewGame(KeyReader& keys, ScreenWriter& screen) {
  screen.SetColours(kValueColours);
  screen.ClearScreen();
  screen.NewLine();
  screen.Text("Have successfully created the SLEUTHER.CFG control file.");
  screen.NewLine();
  screen.NewLine();
  for (;;) {
    screen.Text("Would you like to Create a new game of Sleuther now {Y/N}");
    std::optional<std::string> answer = ReadTypedLine(keys, screen);
    if (!answer) return NewGameAnswer::InputEnded;
    screen.NewLine();
    std::string upper = door::Upper(*answer);
    // The whole answer has to match: "y" will do, while "yes" or an empty line brings the question
    // again.
    if (upper == "N") return NewGameAnswer::No;
    if (upper == "Y") return NewGameAnswer::Yes;
  }
}

void ClosingScreen(ScreenWriter& screen) {
  screen.SetColours(kClosingColours);
  screen.ClearScreen();
  screen.ResetAttributes();
}

}  // namespace setup
