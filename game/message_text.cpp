#include "game/message_text.h"

namespace game {

bool HasControlCharacters(std::string_view text) {
  for (char ch : text) {
    auto code = static_cast<unsigned char>(ch);
    if (code < 32 || code == 127) return true;
  }
  return false;
}

}  // namespace game
