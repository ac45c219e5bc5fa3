// Text helpers shared by the door and the game; plain functions, usable
// before the door is set up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// Lower-cases every letter, then upper-cases the first character and every
// character after an apostrophe, blank, hyphen or full stop.
std::string ProperName(std::string_view text);

// A name or other stored text as it may reach a terminal: every control
// character (codes 0 to 31 and 127) dropped, so an escape sequence, a bell or
// a backspace in a name from a drop file or an old record never reaches a
// caller's screen or the sysop's console as a command. Codes 128 to 255 stay:
// they are letters of code page 437.
std::string WithoutControls(std::string_view text);
// The same, appended to `out` (a list line built in one reused string).
void AppendWithoutControls(std::string& out, std::string_view text);
bool IsControlCharacter(char c);

// Decimal text of a 16-bit value, no blanks ("7", "-12").
std::string NumberText(int16_t value);

// a..z to A..Z; nothing else changes (bytes 128..255 stay).
void UpperInPlace(std::string& text);
std::string Upper(std::string_view text);

// Leading blanks skipped; "&" plus a character starts a hexadecimal number
// made of all remaining characters; else optional "-" and decimal digits up
// to the first other character; no digits gives 0.
int32_t ParseNumber(std::string_view text);

// The number at the start of a player's text: blanks before it skipped,
// anything after it ignored, 0 when there is none ("2.5" is 2.5, "45abc" 45).
double LeadingValue(std::string_view text);

// Rounds to the nearest whole number, a half to the even neighbour.
long RoundHalfEven(double value);

// Trailing blanks (and the NUL bytes of a never-written field) removed.
std::string TrimRight(std::string_view text);

}  // namespace door
