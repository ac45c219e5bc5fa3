// Sends screens and text to the terminal: a whole grid, or text at the
// cursor, code page 437 bytes shown as the terminal can show them.
#pragma once

#include <optional>
#include <string_view>

#include "setup/screen_grid.h"
#include "setup/terminal.h"

namespace setup {

class ScreenWriter {
 public:
  explicit ScreenWriter(SetupTerminal& terminal) : terminal_(terminal) {}

  // Clears the screen and draws every cell of the grid.
  void Draw(const ScreenGrid& grid);
  void MoveTo(int row, int column);
  void SetColours(Colours colours);
  // Code page 437 text at the cursor in the current colours; a control byte
  // shows as "?" so nothing typed or read can steer the terminal.
  void Text(std::string_view cp437);
  void NewLine();
  // Takes back the last character of a line being typed.
  void RubOut();
  // Clears in the current colours; the cursor goes home.
  void ClearScreen();
  void ResetAttributes();

 private:
  void Character(unsigned char ch);

  SetupTerminal& terminal_;
  std::optional<Colours> current_;
};

}  // namespace setup
