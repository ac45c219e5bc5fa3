// Taking up a new mystery in the middle of a visit.
//
// The visit holds its mystery in memory: the solution, the day, the two
// grids, the caller's notebook, blood-room note, position and team, and a
// carried weapon. A new mystery committed by another program replaces the
// files behind all of these, and accuse.dat's identity (gamefiles::
// MysteryId) changes with it. Each pass of the main loop and each file
// operation looks, under the mystery lock, whether the identity is still the
// visit's; when it is not, the visit takes the new mystery up before going on:
//
//   - the solution, the day and both grids are read afresh;
//   - the caller's record in players.dat (the restart reset it) gives the
//     notebook, the blood room, the position, the last move and the team,
//     so a later save writes the reset record's marks, not the old ones;
//   - the carried weapon belongs to the mystery that is over: it is dropped
//     from the visit and its hand record removed, and nothing goes into the
//     new wea.dat;
//   - the caller is told once, after the operation, and presses C.
//
// Everything is read first and taken over only when all of it was read, so
// a busy file leaves the visit as it was, to try again after the prompt.
#include "game/mystery_watch.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/commands.h"
#include "gamefiles/file_set.h"
#include "gamefiles/line_file.h"
#include "gamefiles/record_file.h"

namespace game {

namespace {

using gamefiles::Status;

bool OnTheMap(int coordinate) { return coordinate >= 1 && coordinate <= 10; }

// What the visit takes up of a new mystery.
struct NewMystery {
  std::vector<std::string> solution, day;
  Grid weapons, suspects;
  bool recordFound = false;
  gamefiles::PlayerRecord record;
};

Status ReadNewMystery(const Visit& v, NewMystery& m) {
  Status status = gamefiles::ReadItems("accuse.dat", 3, m.solution);
  if (status.ok()) status = gamefiles::ReadItems("count.dat", 1, m.day);
  if (status.ok()) status = ReadGridFile("wea.dat", m.weapons);
  if (status.ok()) status = ReadGridFile("sus.dat", m.suspects);
  if (!status.ok() || v.PlayerSlot < 1) return status;
  gamefiles::RecordFile players;
  status = gamefiles::RecordFile::Open("PLAYERS.DAT", gamefiles::PlayerRecord::kSize,
                                       gamefiles::Sharing::SharedRead, false, players);
  if (!status.ok()) return status;
  std::vector<std::uint8_t> bytes;
  status = players.Read(static_cast<std::size_t>(v.PlayerSlot), bytes, m.recordFound);
  if (status.ok() && m.recordFound) {
    m.record = gamefiles::PlayerRecord::Decode(
        std::span<const std::uint8_t, gamefiles::PlayerRecord::kSize>(bytes.data(), gamefiles::PlayerRecord::kSize));
  }
  return status;
}

void TakeUp(Visit& v, const NewMystery& m, const gamefiles::MysteryId& standing) {
  v.MurderWeapon = m.solution[0];
  v.Murderer = m.solution[1];
  v.MurderRoom = m.solution[2];
  v.MysteryDay = m.day[0];
  v.WeaponGrid = m.weapons;
  v.SuspectGrid = m.suspects;
  // What the new mystery holds for this player; a record it does not have
  // starts clean in the Foyer, as a new player would.
  gamefiles::PlayerRecord reset = gamefiles::PlayerRecord::Zero();
  reset.Notebook = std::string(22, '-');
  reset.LastMove = "No Where";
  reset.Vertical = 10;
  reset.Horizontal = 5;
  if (m.recordFound) reset = m.record;
  v.record.Notebook = reset.Notebook;
  v.record.BloodVertical = reset.BloodVertical;
  v.record.BloodHorizontal = reset.BloodHorizontal;
  v.record.LastMove = reset.LastMove;
  v.record.TeamNumber = reset.TeamNumber;
  v.record.Vertical = reset.Vertical;
  v.record.Horizontal = reset.Horizontal;
  bool placed = OnTheMap(reset.Vertical) && OnTheMap(reset.Horizontal);
  v.Vertical = placed ? reset.Vertical : 10;
  v.Horizontal = placed ? reset.Horizontal : 5;
  v.CarriedWeapon.clear();
  v.hand.Discard();
  v.mystery = standing;
  v.tellNewMystery = true;
}

Status LookAtTheMystery(Visit& v) {
  if (!v.mystery.known) return Status::Ok();  // the solution is still to be read
  gamefiles::MysteryId standing;
  bool kept = false;
  Status status = gamefiles::ReadMysteryId(standing, &kept);
  if (!status.ok()) return status;
  if (!(standing == v.mystery)) {
    NewMystery m;
    status = ReadNewMystery(v, m);
    if (!status.ok()) return status;
    TakeUp(v, m, standing);
  }
  // No journal was found and the mystery is read: the next looks, here and
  // on every node, need only the seal until something changes.
  if (kept) v.mysteryLock.Seal(standing);
  return status;
}

}  // namespace

bool SealNamesTheVisitsMystery(const Visit& v) {
  gamefiles::MysteryId sealed;
  return v.mystery.known && v.mysteryLock.ReadSeal(sealed) && sealed == v.mystery;
}

MysteryHold::MysteryHold(Visit& v) : v_(v) {
  if (v_.mysteryHolds > 0) {
    ++v_.mysteryHolds;
    counted_ = true;
    return;
  }
  gamefiles::MysteryLock& lock = v_.mysteryLock;
  for (int attempt = 0; attempt < 2; ++attempt) {
    status_ = lock.TryShared();
    if (!status_.ok()) return;
    took_ = true;
    // The visit's own mystery under an unbroken seal: no commit since, so
    // nothing to finish and nothing new to take up.
    if (SealNamesTheVisitsMystery(v_)) {
      ++v_.mysteryHolds;
      counted_ = true;
      return;
    }
    if (!gamefiles::CommitPending()) break;
    // A commit was cut off and this visit is the next to look: it finishes
    // the commit, with the lock to itself for a moment.
    lock.Release();
    gamefiles::BusyWait brief{200, 10, {}};
    gamefiles::Waiter waiter(brief);
    gamefiles::MysteryLock alone;
    status_ = alone.TryExclusive(waiter, brief.waitMs);
    if (status_.ok()) status_ = gamefiles::FinishCutOffCommit();
    // With the lock alone no journal is being written: any half-written one
    // is a killed committer's.
    if (status_.ok()) gamefiles::RemoveJournalTemporaries();
    if (!status_.ok()) return;
  }
  if (!lock.held()) {
    status_ = gamefiles::Status::Busy(gamefiles::kCommitJournal);
    return;
  }
  ++v_.mysteryHolds;
  counted_ = true;
  status_ = LookAtTheMystery(v_);
}

MysteryHold::~MysteryHold() {
  if (counted_) --v_.mysteryHolds;
  // Let go before anything waits for the caller.
  if (took_) v_.mysteryLock.Release();
}

void TellOfNewMystery(Visit& v) {
  if (v.mysteryHolds > 0 || !v.tellNewMystery) return;
  v.tellNewMystery = false;
  v.door.PrintLine(v.c().yellow + "A new mystery has begun in the mansion!");
  // Read before the screen moves on (or the call ends, at Quit).
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
}

}  // namespace game
