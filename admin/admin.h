// sleuther-admin, the sysop's tool for a game directory: the players (list,
// show, rename, reset, another visit today, remove), the teams (list,
// delete, rename, new password), the notes (list, delete), the state of the
// mystery, a new season, and who plays and how the game goes. It works in
// the game directory (the working directory, or -d DIR) under the same
// locks as the game, and changes files only as the game itself would.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "admin/patience.h"
#include "door/clock.h"
#include "gamefiles/random_draw.h"

namespace admin {

struct Settings {
  Patience patience;
  door::Clock* clock = nullptr;                // today's date; null: the system clock
  std::istream* answers = nullptr;             // the sysop's answer to a question; null: none
  gamefiles::RandomSource* random = nullptr;   // passwords and mysteries; null: the system's
};

// Runs one command line (without the program's name) and returns the exit
// status: 0 done, 1 a problem (told in one line on `err`), 2 a bad command
// line.
int RunAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const Settings& settings = {});

std::string UsageText();

}  // namespace admin
