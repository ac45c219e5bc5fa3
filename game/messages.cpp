// Placeholder until the messages land.
#include "game/commands.h"

namespace game {
void CheckMessages(Visit&) {}
void LeaveMessage(Visit&) {}
}  // namespace game
