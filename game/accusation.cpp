// Placeholder until the accusation lands.
#include "game/commands.h"

namespace game {
void MakeAccusation(Visit&) {}
void ShowHallOfFame(Visit&) {}
void ListOtherPlayers(Visit&) {}
}  // namespace game
