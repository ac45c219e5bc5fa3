// Placeholder until the player file lands.
#include "game/commands.h"

namespace game {
void FindPlayer(Visit&) {}
void SavePlayerRecord(Visit&) {}
}  // namespace game
