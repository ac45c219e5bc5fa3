/*
 * Searches a text for control characters, stopping at the first; empty text has none.
 */
#include "game/message_text.h"

#include <algorithm>

#include "door/text.h"

namespace game {

bool HasControlCharacters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), door::IsControlCharacter);
}

}  // namespace game
