// Placeholder until the main loop lands.
#include "game/commands.h"

namespace game {
void MainLoop(Visit& v) { v.door.ExitDoor(); }
void ShowRemainingTime(Visit&) {}
void ShowHelp(Visit&, std::string_view) {}
void QuitGame(Visit& v) { v.door.ExitDoor(); }
}  // namespace game
