// The escape sequences the set-up program sends, named once.
#pragma once

#include <string>
#include <string_view>

#include "setup/screen_grid.h"

namespace setup::codes {

inline constexpr std::string_view kClearScreen = "\x1b[2J\x1b[H";  // and the cursor home
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
inline constexpr std::string_view kNewLine = "\r\n";
inline constexpr std::string_view kRubOut = "\b \b";  // back one, blank it, back again

// Bytes that start or shape an escape sequence typed at the keyboard.
inline constexpr int kEscape = 27;
inline constexpr int kControlSequence = '[';
inline constexpr int kSingleShift = 'O';

std::string CursorTo(int row, int column);
// SGR for a PC colour pair: the PC's colour order differs from ANSI's, and
// the bright half (8 to 15) uses the bright ANSI codes (dark grey is
// bright black).
std::string SetColours(Colours colours);

}  // namespace setup::codes
