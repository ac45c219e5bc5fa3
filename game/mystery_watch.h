// A visit that outlives its mystery. When a mystery ends on another node (a
// win, the House Detective's win, restart by hand) while a visit of it goes
// on, the visit notices at the next pass of the main loop (or at a file
// operation before it) and takes up the new one: see mystery_watch.cpp.
#pragma once

#include "game/visit.h"
#include "gamefiles/mystery_lock.h"
#include "gamefiles/status.h"

namespace game {

// Held for one file operation of the visit: the mystery lock shared (unless
// an operation around this one holds it already), a commit that was cut off
// finished, and a new mystery that stands taken up into the visit. The
// operation runs only when status() is Ok.
class MysteryHold {
 public:
  explicit MysteryHold(Visit& v);
  ~MysteryHold();
  MysteryHold(const MysteryHold&) = delete;
  MysteryHold& operator=(const MysteryHold&) = delete;
  const gamefiles::Status& status() const { return status_; }

 private:
  Visit& v_;
  bool counted_ = false;
  bool took_ = false;  // this hold took the visit's lock and lets go of it
  gamefiles::Status status_;
};

// Whether the mystery lock's seal names the mystery the visit plays: no
// commit has run since it was read, so nothing is new (one read on the
// visit's descriptor; see gamefiles/mystery_lock.cpp).
bool SealNamesTheVisitsMystery(const Visit& v);

// Tells the caller that a new mystery has begun, and waits for C, once one
// was taken up and no file operation is under way any more.
void TellOfNewMystery(Visit& v);

}  // namespace game
