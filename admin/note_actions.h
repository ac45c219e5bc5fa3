// The sysop's changes to the notes: one note, or every note to or from a
// name (a removed player's too), freed in place as the nightly run frees a
// note four days old, so the game reuses the record.
#pragma once

#include <cstddef>
#include <string>

#include "admin/patience.h"
#include "gamefiles/status.h"

namespace admin {

// Frees note `number` (from 1); Failed when it is no live note.
gamefiles::Status DeleteNote(std::size_t number, const Patience& patience);

enum class NoteSide { To, From };

// Frees every live note whose recipient (or sender) is `name`, letter case
// and trailing blanks ignored; `freed` counts them.
gamefiles::Status DeleteNotesOf(NoteSide side, const std::string& name, const Patience& patience, int& freed);

}  // namespace admin
