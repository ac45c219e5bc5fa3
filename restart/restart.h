// A new mystery: a drawn solution, fresh placement grids and House Detective
// lists, the day counter back to 1, the teams cleared and every player's
// notebook, blood-room note, position, last move and team reset. Names, last
// play dates and messages are kept; the Hall of Fame and the last winner are
// left as they are (created when missing).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "gamefiles/mystery_lock.h"
#include "gamefiles/random_draw.h"
#include "gamefiles/records.h"
#include "gamefiles/status.h"

namespace restart {

struct Mystery {
  std::string weapon, suspect, room;
  std::array<std::string, 100> weaponGrid, suspectGrid;  // row order, "" for an empty cell
  // The House Detective's lists: a first line he never draws, then ten
  // candidates with the answer among them.
  std::vector<std::string> weaponList, suspectList;
};

Mystery DrawMystery(gamefiles::RandomSource& random);

// restart has no caller to press a key, so a file another node holds is
// tried again every stepMs until waitMs have passed.
using Settings = gamefiles::BusyWait;

// A win the new mystery follows: the winner's Hall of Fame line is added to
// fame.dat and the last winner's line replaces lastwin.dat in the same
// commit as the new mystery, so that a win is kept whole with its mystery or
// not at all.
struct Win {
  std::string fameLine, lastWinLine;  // without their line ends
  gamefiles::MysteryId solved;        // the mystery the win was judged against
};

// Writes the new mystery into the working directory in one commit: every
// file it changes is taken first, and either all of them change or none
// does. A failure names the file (a busy one: the one still held at the end
// of the wait). With a win, the mystery it solved must still stand under
// the lock (when it was known), else nothing is written and the reason is
// kMysteryGone. A new season's commit also empties the Hall of Fame and
// gives lastwin.dat the friendly line, for a sysop who starts over.
enum class Season { Continues, Begins };
gamefiles::Status NewMystery(gamefiles::RandomSource& random, const Settings& settings = {},
                             const Win* win = nullptr, Season season = Season::Continues);

inline constexpr const char* kMysteryGone = "the mystery solved has been replaced meanwhile: nothing written";
// restart's exit status then, for the game to tell from a failure.
inline constexpr int kExitMysteryGone = 75;

gamefiles::Status NewMystery(gamefiles::RandomSource& random, const Settings& settings, Season season);

// A player's part of a new mystery: a clean notebook, no blood-room note,
// in the Foyer, no last move. The name, date and team stay.
void ResetInvestigation(gamefiles::PlayerRecord& player);

// The friendly line of a lastwin.dat made for the first mystery.
inline constexpr const char* kNoWinnerYet = "Nobody has solved this mystery yet.";

}  // namespace restart
