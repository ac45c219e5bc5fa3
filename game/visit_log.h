// The game's part of the visit log (gamefiles/visit_log.h): the visit's
// record from the start-up to the end, and its line in the log however the
// visit ends.
#pragma once

#include "game/visit.h"

namespace game {

// Writes the visit's record and makes every ending append the visit's
// line, with the reason the door was given (SetEnding).
void BeginVisitLog(Visit& v);
// The visit's place for `sleuther-admin who`; cheap when nothing changed.
void NoteWhereabouts(Visit& v);

}  // namespace game
