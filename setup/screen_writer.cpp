/*
 * Turns grids and text into terminal output. Draw and Text both send their bytes through
 * Character, which replaces control bytes and picks the encoding. current_ remembers the last
 * colours sent, so a run of cells in the same colours needs one colour sequence.
 */
#include "setup/screen_writer.h"

#include <string>

#include "door/cp437.h"
#include "door/terminal_codes.h"
#include "setup/terminal_codes.h"

namespace setup {

void ScreenWriter::Draw(const ScreenGrid& grid) {
  // Set before clearing, because the clear uses the current colours.
  SetColours(grid.at(1, 1).colours);
  ClearScreen();
  for (int row = 1; row <= ScreenGrid::kRows; ++row) {
    MoveTo(row, 1);
    for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
      const Cell& cell = grid.at(row, column);
      SetColours(cell.colours);
      Character(cell.ch);
    }
  }
}

void ScreenWriter::MoveTo(int row, int column) { terminal_.Write(door::codes::CursorTo(row, column)); }

void ScreenWriter::SetColours(Colours colours) {
  // An empty current_ equals no colours, so the first call always writes.
  if (current_ == colours) return;
  terminal_.Write(codes::SetColours(colours));
  current_ = colours;
}

void ScreenWriter::Text(std::string_view cp437) {
  for (char ch : cp437) Character(static_cast<unsigned char>(ch));
}

void ScreenWriter::Character(unsigned char ch) {
  if (ch < ' ' || ch == 127) ch = '?';
  // Other terminals get the upper-half byte unchanged.
  if (ch >= 128 && terminal_.Utf8()) {
    terminal_.Write(door::Cp437ToUtf8(ch));
  } else {
    char raw = static_cast<char>(ch);
    terminal_.Write(std::string_view(&raw, 1));
  }
}

void ScreenWriter::NewLine() { terminal_.Write(codes::kNewLine); }

void ScreenWriter::RubOut() { terminal_.Write(codes::kRubOut); }

void ScreenWriter::ClearScreen() {
  terminal_.Write(door::codes::kClearScreen);
  terminal_.Write(door::codes::kCursorHome);
}

void ScreenWriter::ResetAttributes() {
  terminal_.Write(door::codes::kResetAttributes);
  // The reset changed the terminal's colours, so the next SetColours must send its sequence again.
  current_.reset();
}

}  // namespace setup
