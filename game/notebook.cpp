// Placeholder until the notebook lands.
#include "game/commands.h"

namespace game {
void EditNotebook(Visit&) {}
void ShowNotebookScreen(Visit&, const std::string&, const std::string&, const std::string&) {}
void QuestionSuspect(Visit&, const std::string&) {}
void PeepHole(Visit&) {}
}  // namespace game
