// The state of one visit: the caller's record and position, the visit
// values, the mystery's solution and the two placement grids. One Visit is
// made at start-up and passed to every command.
#pragma once

#include <array>
#include <string>

#include "door/door.h"
#include "gamefiles/hands.h"
#include "gamefiles/mystery_lock.h"
#include "gamefiles/random_draw.h"
#include "gamefiles/records.h"
#include "gamefiles/visit_log.h"

namespace game {

// 10 x 10 text cells, addressed [Vertical][Horizontal] with 1-based indexes
// (index 0 unused).
using Grid = std::array<std::array<std::string, 11>, 11>;

// What stat() says of a file, enough to tell that it changed: a file
// replaced has another inode, one written in place other times.
struct FileStamp {
  bool known = false;
  unsigned long long inode = 0;
  long long size = 0, modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct GameOptions {
  gamefiles::RandomSource* random = nullptr;  // null: SystemRandom()
  // The new-mystery program run after a win; empty: found as `restart` in
  // the working directory (under the ownership rule), else beside the
  // running program.
  std::string restartProgram;
  // Handed on to the new-mystery program, which applies the same rule.
  bool allowSharedDir = false;
  // Where the Hall of Fame bulletins go after a win; empty: none.
  std::string bulletinsDir;
  // The limit of a caller whose host sets none (a board's RLogin caller)
  // when sleuther.cfg gives no positive number of minutes; 0: none.
  int minutesWhenNotConfigured = 0;
};

struct Visit {
  Visit(door::Door& d, gamefiles::RandomSource& r, GameOptions o)
      : door(d), random(r), options(std::move(o)) {}

  door::Door& door;
  gamefiles::RandomSource& random;
  GameOptions options;

  gamefiles::PlayerRecord record = gamefiles::PlayerRecord::Zero();
  int PlayerSlot = 0;
  bool NewPlayer = false;

  int Vertical = 10;
  int Horizontal = 5;
  int TurnsLeft = 20;
  bool ExpertMenu = false;
  int PeepHoleNumber = 5;
  std::string TimeLimitMinutes;
  std::string MurderWeapon, Murderer, MurderRoom;
  std::string MysteryDay;
  std::string CarriedWeapon;
  Grid WeaponGrid, SuspectGrid;
  // wea.dat when WeaponGrid was last read from it: a screen that finds it
  // unchanged shows the grid without reading the file again.
  FileStamp weaponsRead;

  // The mystery this visit plays: accuse.dat as it was when the solution
  // was read. Every file operation looks whether it still stands.
  gamefiles::MysteryId mystery;
  // The record of CarriedWeapon, for other programs to see.
  gamefiles::Hand hand;
  // The visit's record for who plays now, and its line in the visit log.
  gamefiles::VisitRecord presence;
  // The mystery lock's descriptor, open for the whole visit; held only
  // while a file operation runs (MysteryHold).
  gamefiles::MysteryLock mysteryLock;
  int mysteryHolds = 0;          // file operations under way, one inside another
  bool tellNewMystery = false;   // a new mystery was taken up; the caller is still to hear of it

  const door::ColourCodes& c() const { return door.Colours(); }
};

}  // namespace game
