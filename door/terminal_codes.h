// The escape sequences the door itself sends, named once: to the caller
// (the colour reset at the end, the line editor's field) and to the local
// console (scroll region, status cells, clearing).
#pragma once

#include <string>

namespace door::codes {

// To the caller.
inline constexpr const char* kResetAttributes = "\x1b[0m";
inline constexpr const char* kBlackBackground = "\x1b[40m";
// Cursor back n columns.
std::string CursorBack(int n);
// Erases the typed character left of the cursor: today's terminals move
// back on a backspace without erasing, so a blank goes over it.
inline constexpr const char* kEraseLeft = "\b \b";

// To both: erase the whole display (the ANSI caller gets it after each form
// feed, the local console on a clear) and cursor to row 1, column 1.
inline constexpr const char* kClearScreen = "\x1b[2J";
inline constexpr const char* kCursorHome = "\x1b[H";

// To the local console.
inline constexpr const char* kSaveCursor = "\x1b" "7";
inline constexpr const char* kRestoreCursor = "\x1b" "8";
inline constexpr const char* kWholeScreenScrolls = "\x1b[r";
std::string CursorTo(int row, int column);
std::string ScrollRegion(int top, int bottom);
// SGR for a PC colour attribute: foreground 0-15 plus 16 times background
// 0-7, 128 for blink; reverse video on top when asked.
std::string PcAttribute(int attribute, bool reverse = false);

}  // namespace door::codes
