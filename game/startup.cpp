// Placeholder until the start-up lands.
#include <cstdlib>

#include "game/commands.h"

namespace game {
void RunGame(door::Door& door, const GameOptions&) { door.ExitDoor(); }
void ContinuePrompt(Visit&) {}
}  // namespace game
