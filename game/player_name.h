// How a name identifies a player: by what a record's 30-character name field
// can hold, letter case and trailing blanks ignored. The player lookup, team
// slots, notes to a player, the addressee of a new note and the teammate
// whose notebook is looked at all compare this way, so a member stays a
// member and a note finds its reader whatever letter case the host writes
// the name in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace game {

inline constexpr std::size_t kNameWidth = 30;

// The first 30 characters, a..z upper-cased, trailing blanks (and the NUL
// bytes of a never-written field) removed.
std::string NameKey(std::string_view name);

// Whether two names identify the same player.
bool SameName(std::string_view a, std::string_view b);

// Whether a stored name field, as raw bytes, gives `key` (made by NameKey):
// for scans of large files, without building a text for every record.
bool FieldHasKey(std::span<const std::uint8_t> field, std::string_view key);

}  // namespace game
