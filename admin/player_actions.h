// The sysop's changes to the players: another visit today, and a player
// removed. Each takes the files it changes under the game's exclusive lock
// before it changes any, and writes each file whole or not at all.
#pragma once

#include <cstddef>
#include <string>

#include "admin/patience.h"
#include "gamefiles/status.h"

namespace admin {

struct PlayAgainResult {
  std::string name;       // as stored
  std::string lastVisit;  // the date that was cleared, or found
  bool changed = false;   // false: the player had not played today anyway
};

// Clears the player's last-play date when it is `today`, so the start-up's
// one-visit-a-day check lets the player in again.
gamefiles::Status PlayAgainToday(const std::string& name, const std::string& today, const Patience& patience,
                                 PlayAgainResult& result);

struct RemoveResult {
  std::string name;  // as stored
  std::size_t record = 0;
  int slotsOpened = 0;    // team member slots that held the player
  int notesToThem = 0;    // live notes addressed to the player
  bool notesRemoved = false;
};

// Removes the player's record (the records after it move up one place;
// players.dat is rewritten whole), opens the team slots that held the
// player, and frees the notes addressed to the player when `removeNotes`.
gamefiles::Status RemovePlayer(const std::string& name, bool removeNotes, const Patience& patience,
                               RemoveResult& result);

struct RenameResult {
  std::string oldName, newName;  // as stored, without trailing blanks
  std::size_t record = 0;
  int slots = 0;  // team member slots renamed
  int notes = 0;  // live notes whose recipient or sender was renamed
};

// Gives the player a new name in players.dat, in the team slots that hold
// them and in the notes to and from them, in one commit. The Hall of Fame
// and the last winner keep the name they were won under. Refused when
// another player has the new name.
gamefiles::Status RenamePlayer(const std::string& name, const std::string& newName, const Patience& patience,
                               RenameResult& result);

// Puts the player back in the Foyer with a clean notebook and no blood-room
// note for the standing mystery, as a new mystery would; `result` gets the
// stored name.
gamefiles::Status ResetPlayer(const std::string& name, const Patience& patience, std::string& result);

}  // namespace admin
