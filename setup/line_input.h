// One line typed at the cursor, as the form's edits and the new-game
// question read it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "setup/keys.h"
#include "setup/screen_writer.h"

namespace setup {

// Longer lines are not taken in: a held-down key cannot grow a setting
// without end.
inline constexpr std::size_t kMaxLineLength = 255;

// Each character is echoed in the current colours; Backspace (BS or DEL)
// takes back the last one; Enter ends the line; other control keys and
// cursor keys do nothing. Empty when the input ends before Enter.
std::optional<std::string> ReadTypedLine(KeyReader& keys, ScreenWriter& screen);

}  // namespace setup
