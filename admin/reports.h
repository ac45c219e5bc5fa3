// What the sysop's tool prints: the players, one player in full, the teams,
// the notes and the state of the mystery, as a table or as JSON. Every text
// from a data file is shown through display_text.h, so nothing a caller
// typed reaches the terminal as a control sequence; team passwords are
// never shown. Lists are printed while the file is read, so a game of a
// million players is listed in the memory of a small one.
#pragma once

#include <ostream>
#include <string>

#include "admin/patience.h"
#include "gamefiles/status.h"

namespace admin {

enum class Form { Table, Json };

gamefiles::Status PrintPlayers(std::ostream& out, Form form, const std::string& today, const Patience& patience);
gamefiles::Status PrintPlayer(std::ostream& out, Form form, const std::string& name, const std::string& today,
                              const Patience& patience);
gamefiles::Status PrintTeams(std::ostream& out, Form form, const Patience& patience);
gamefiles::Status PrintNotes(std::ostream& out, Form form, const Patience& patience);

// The day of the mystery, the last winner, the teams and the Hall of Fame;
// with `solution`, the murder weapon, the murderer and the room as well.
gamefiles::Status PrintMystery(std::ostream& out, Form form, bool solution, const Patience& patience);

}  // namespace admin
