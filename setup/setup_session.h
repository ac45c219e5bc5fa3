// The set-up program's conversation with the sysop: the form until Q or X,
// and after the file is written, the offer of a new mystery.
#pragma once

#include "setup/keys.h"
#include "setup/screen_writer.h"
#include "setup/settings.h"

namespace setup {

enum class FormEnd {
  Save,        // Q: write the configuration file
  Abandon,     // X: nothing is written
  InputEnded,  // the terminal went away (or a signal asked the program to stop)
};

// Draws the form, waits for a key without echo, edits a field, draws again;
// ends at Q or X (either case).
FormEnd RunForm(KeyReader& keys, ScreenWriter& screen, SetupSettings& settings);

enum class NewGameAnswer { Yes, No, InputEnded };

// The screen after the file is written: its two lines and the question,
// asked until the answer is Y or N.
NewGameAnswer AskForNewGame(KeyReader& keys, ScreenWriter& screen);

// Clears the screen and leaves it light grey on black, as the program ends.
void ClosingScreen(ScreenWriter& screen);

}  // namespace setup
