// Placeholder until the mansion lands.
#include "game/commands.h"

namespace game {
void ShowLocation(Visit&) {}
bool MovePlayer(Visit&, Direction) { return false; }
void ShowPositionSummary(Visit&) {}
}  // namespace game
