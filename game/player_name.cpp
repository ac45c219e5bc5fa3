/*
 * Reduces names to a comparison key and tests raw name fields against such a key. FieldHasKey must
 * fold case and trim just as NameKey does, or a scan would miss a stored player.
 */
#include "game/player_name.h"

#include <algorithm>

#include "door/text.h"

namespace game {

namespace {

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string NameKey(std::string_view name) {
  return door::TrimRight(door::Upper(name.substr(0, std::min(name.size(), kNameWidth))));
}

bool SameName(std::string_view a, std::string_view b) { return NameKey(a) == NameKey(b); }

bool FieldHasKey(std::span<const std::uint8_t> field, std::string_view key) {
  field = field.first(std::min(field.size(), kNameWidth));
  // Most names differ at once: no need to find the end of this one.
  if (!key.empty() && !field.empty() && UpperLetter(static_cast<char>(field[0])) != key[0]) return false;
  std::size_t end = field.size();
  while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) --end;
  // An empty key skips the first-letter test and matches only a field of nothing but blanks and
  // NULs.
  if (end != key.size()) return false;
  for (std::size_t i = 0; i < end; ++i) {
    if (UpperLetter(static_cast<char>(field[i])) != key[i]) return false;
  }
  return true;
}

}  // namespace game
