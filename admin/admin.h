// sleuther-admin, the sysop's tool for the players of a game directory:
// list them, let one play again today, remove one, and show the state of
// the mystery. It works in the game directory (the working directory, or
// -d DIR) under the same locks as the game.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "admin/patience.h"
#include "door/clock.h"

namespace admin {

struct Settings {
  Patience patience;
  door::Clock* clock = nullptr;  // today's date; null: the system clock
};

// Runs one command line (without the program's name) and returns the exit
// status: 0 done, 1 a problem (told in one line on `err`), 2 a bad command
// line.
int RunAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const Settings& settings = {});

std::string UsageText();

}  // namespace admin
