// Placeholder until the teams land.
#include "game/commands.h"

namespace game {
void TeamMenu(Visit&) {}
}  // namespace game
