// The few sequences of the set-up program's own, beside the door's table
// (door/terminal_codes.h): its colours and its line editing.
#pragma once

#include <string>
#include <string_view>

#include "setup/screen_grid.h"

namespace setup::codes {

inline constexpr std::string_view kNewLine = "\r\n";
inline constexpr std::string_view kRubOut = "\b \b";  // back one, blank it, back again

// Bytes that start or shape an escape sequence typed at the keyboard.
inline constexpr int kEscape = 27;
inline constexpr int kControlSequence = '[';
inline constexpr int kSingleShift = 'O';

// SGR for a PC colour pair: the PC's colour order differs from ANSI's, and
// the bright half (8 to 15) uses the bright ANSI codes, so that dark grey is
// bright black on every terminal rather than a bold black that some draw
// as black.
std::string SetColours(Colours colours);

}  // namespace setup::codes
