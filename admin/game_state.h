// The game directory's players and teams as the sysop's tool reads them:
// each file under a shared read, as the game's own listings read it, and
// closed again at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/patience.h"
#include "gamefiles/records.h"
#include "gamefiles/status.h"

namespace admin {

struct StoredPlayer {
  std::size_t record = 0;  // 1-based
  gamefiles::PlayerRecord player;
};

struct StoredTeam {
  std::size_t record = 0;  // 1-based
  gamefiles::TeamRecord team;
};

// Every whole record of players.dat in order, one at a time, under one
// shared read (waited for through `patience`); Failed when the file is
// missing.
gamefiles::Status ScanPlayers(const Patience& patience, const std::function<void(const StoredPlayer&)>& visit);
struct StoredNote {
  std::size_t record = 0;  // 1-based
  gamefiles::MessageRecord note;
};

// Every whole record of TEAMS.DAT; none when the file is missing. (At most
// 32,767 records: small enough to hold.) One attempt: Busy when held.
gamefiles::Status ReadTeams(std::vector<StoredTeam>& out);
// Every live note of MESSAGES.DAT in order, one at a time, under one shared
// read; none when the file is missing.
gamefiles::Status ScanNotes(const Patience& patience, const std::function<void(const StoredNote&)>& visit);

// The game's rule for finding a player by name: the first 30 characters,
// letter case and trailing blanks ignored.
std::string NameKey(std::string_view name);
// The first record whose name has this key; null when there is none.
const StoredPlayer* FindByName(const std::vector<StoredPlayer>& players, std::string_view name);

// True when a team's member slot holds this player: both without trailing
// blanks, compared exactly, as the game's membership test does.
bool HoldsMember(const std::string& slot, const std::string& playerName);
// True when a note's recipient or sender field names this player: both
// without trailing blanks, in any letter case.
bool NamesPlayer(const std::string& field, const std::string& playerName);

// A stored date MM-DD-YYYY as YYYY-MM-DD; "" when it is no such date.
std::string IsoDate(std::string_view stored);

// The room of a cell, "hallway" for a hallway cell, "" outside the mansion.
std::string RoomAt(int vertical, int horizontal);

// True when the notebook marks item n (1 to 22).
bool Marked(const gamefiles::PlayerRecord& player, std::size_t item);
// The catalogue name of notebook item n: weapons 1 to 11, suspects 12 to 22.
std::string_view ItemName(std::size_t item);

}  // namespace admin
