// Storing the caller's record in players.dat. Every write of it (the save at
// the end of a visit, the teammate notebook's save and merge) goes through
// StoreCallerRecord, which writes only into a record that is still the
// caller's: a sysop's tool may have removed players and closed up the file
// since the visit found its record.
#pragma once

#include <functional>
#include <string_view>

#include "game/visit.h"
#include "gamefiles/records.h"
#include "gamefiles/record_file.h"
#include "gamefiles/status.h"

namespace game {

// What every save refreshes in the visit's record: PlayerName from the
// caller's name (cut to its field), today's date, the current position.
void PrepareCallerRecord(Visit& v);

// Writes the visit's record into players.dat, which the caller has open
// under the exclusive lock, and syncs it: at PlayerSlot while the name there
// is still the caller's, else at the caller's record found by name, else as a
// new record at the end. PlayerSlot follows where it went.
gamefiles::Status StoreCallerRecord(Visit& v, gamefiles::RecordFile& players);

// The first record in an open players.dat whose name is `name` as the player
// lookup compares names, read into `record` (never the visit's own);
// `found` false when there is none.
gamefiles::Status FindPlayerRecord(const gamefiles::RecordFile& players, std::string_view name,
                                   gamefiles::PlayerRecord& record, bool& found);

// The whole name field of every record of players.dat in record order, each
// with PlayerLine (yellow); `begin` runs once, after the first batch of
// names has been read. Read in batches, so the file is never held while the
// names go out. The visit's own record is not touched.
void ListPlayerNames(Visit& v, const std::function<void()>& begin);

}  // namespace game
