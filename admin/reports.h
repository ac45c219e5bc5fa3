// What the sysop's tool prints: the players as a table or as JSON, and the
// state of the mystery. Every text from a data file is shown through
// display_text.h, so nothing a caller typed reaches the terminal as a
// control sequence; team passwords are never shown.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "admin/game_state.h"
#include "admin/patience.h"
#include "gamefiles/status.h"

namespace admin {

void PrintPlayerTable(std::ostream& out, const std::vector<StoredPlayer>& players,
                      const std::vector<StoredTeam>& teams, const std::string& today);
void PrintPlayerJson(std::ostream& out, const std::vector<StoredPlayer>& players,
                     const std::vector<StoredTeam>& teams, const std::string& today);

// The day of the mystery, the last winner, the teams and the Hall of Fame;
// with `solution`, the murder weapon, the murderer and the room as well.
gamefiles::Status PrintMystery(std::ostream& out, bool solution, const Patience& patience);

}  // namespace admin
