// Text that one caller types and other callers' terminals show: notes, their
// addressee, team names.
#pragma once

#include <string_view>

namespace game {

// True when the text holds a control character (codes 0 to 31 and 127). An
// escape sequence or other control code in a stored text would reach every
// reader's terminal and could reprogram or wreck it, so such text is refused
// at input. Codes 128 to 255 are letters of the caller's code page and pass.
bool HasControlCharacters(std::string_view text);

}  // namespace game
