// The weapons and suspects in the mansion: the two placement grids, the
// commands that list, take, drop and show weapons, and putting a carried
// weapon back when a visit ends.
//
// wea.dat is shared by every node playing the mystery, so each change reads
// the file afresh under its exclusive lock, changes that copy and writes it
// back before the lock goes: a weapon is never in two hands, and a drop made
// on another node is never wiped out. The location display reads the file
// afresh whenever it changed (shared, and let go before the menu waits for
// a key), so a caller sees the takes and drops of every node as soon as
// they are written.
//
// A weapon in hand is kept in a hand record (gamefiles/hands.h) that other
// programs can see: written before wea.dat loses the weapon, removed after
// wea.dat has it back. The weapon of a visit that was killed is put back by
// the next visit's start-up.
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/catalogue.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/file_set.h"
#include "gamefiles/hands.h"
#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/mystery_lock.h"

namespace game {
namespace {

constexpr int kCells = 100;
constexpr const char* kWeaponFile = "wea.dat";
constexpr const char* kSuspectFile = "sus.dat";

// Item k (0-based, row order) of a grid file goes to its cell.
void FillGrid(const std::vector<std::string>& items, Grid& grid) {
  for (int k = 0; k < kCells; ++k) grid[k / 10 + 1][k % 10 + 1] = items[k];
}

// The file's text for a grid: 100 lines in row order, each ending CR LF.
std::string GridText(const Grid& grid) {
  std::string text;
  for (int vertical = 1; vertical <= 10; ++vertical) {
    for (int horizontal = 1; horizontal <= 10; ++horizontal) {
      text += grid[vertical][horizontal];
      text += "\r\n";
    }
  }
  return text;
}

// Rewrites the open wea.dat whole from the grid: exactly 100 lines, an empty
// cell an empty line.
gamefiles::Status WriteWeaponGrid(gamefiles::LockedFile& file, const Grid& grid) {
  return file.Replace(GridText(grid));
}

FileStamp StampOf(const char* name) {
  struct stat st {};
  FileStamp stamp;
  if (gamefiles::sys::Stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
  stamp.known = true;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modifiedSec = st.st_mtim.tv_sec;
  stamp.modifiedNsec = st.st_mtim.tv_nsec;
  stamp.changedSec = st.st_ctim.tv_sec;
  stamp.changedNsec = st.st_ctim.tv_nsec;
  return stamp;
}

// One change of wea.dat: open it under the exclusive lock, read the grid it
// holds now, let `change` alter it (returning Ok and whether to write it
// back), write it back whole, let `written` follow (still under the lock),
// close. `fresh` is the grid as the file holds it afterwards, and `stamp`
// (when given) the file's stamp once written, so that the next screen need
// not read what this visit wrote.
template <class Change, class Written>
gamefiles::Status ChangeWeaponFile(Grid& fresh, Change&& change, Written&& written, FileStamp* stamp = nullptr) {
  gamefiles::LockedFile file;
  gamefiles::Status status =
      gamefiles::LockedFile::Open(kWeaponFile, gamefiles::Sharing::Exclusive, false, file);
  if (!status.ok()) return status;
  std::string content;
  status = file.ReadAll(content);
  if (!status.ok()) return status;
  std::vector<std::string> items = gamefiles::SplitItems(content);
  if (items.size() < static_cast<std::size_t>(kCells)) {
    return gamefiles::Status::Failed(file.path(), "fewer than 100 cells");
  }
  FillGrid(items, fresh);
  bool write = false;
  status = change(fresh, write);
  if (!status.ok() || !write) return status;
  status = WriteWeaponGrid(file, fresh);
  if (status.ok()) written();
  // Still under the lock: the file at the name is the one just written.
  if (status.ok() && stamp) *stamp = StampOf(kWeaponFile);
  file.Close();
  return status;
}

// The hand record goes once wea.dat holds the weapon again.
void DiscardHand(Visit& v) { v.hand.Discard(); }

// Reads wea.dat under its exclusive lock, putting back the weapons of
// visits that are gone first, and removing their records after.
gamefiles::Status RecoverAndReadWeapons(Visit& v, Grid& grid) {
  gamefiles::LockedFile file;
  gamefiles::Status status =
      gamefiles::LockedFile::Open(kWeaponFile, gamefiles::Sharing::Exclusive, false, file);
  if (!status.ok()) return status;
  gamefiles::GoneHands gone;
  status = gone.Collect(v.mystery);
  if (!status.ok()) return status;
  std::string content;
  status = file.ReadAll(content);
  if (!status.ok()) return status;
  std::vector<std::string> items = gamefiles::SplitItems(content);
  if (items.size() < static_cast<std::size_t>(kCells)) {
    return gamefiles::Status::Failed(file.path(), "fewer than 100 cells");
  }
  items.resize(kCells);
  if (gone.PutBack(items, v.random) > 0) {
    std::string text;
    for (const std::string& item : items) text += item + "\r\n";
    status = file.Replace(text);
    if (!status.ok()) return status;
  }
  gone.Remove();
  FillGrid(items, grid);
  return gamefiles::Status::Ok();
}

bool AnyHandRecords() {
  std::vector<gamefiles::HandRecord> records;
  gamefiles::ListHands(records);
  for (const gamefiles::HandRecord& r : records) {
    if (!r.live) return true;
  }
  return false;
}

// The first empty cell in row order takes the weapon; false when none is
// empty.
bool PlaceInFirstEmptyCell(Grid& grid, const std::string& weapon) {
  for (int vertical = 1; vertical <= 10; ++vertical) {
    for (int horizontal = 1; horizontal <= 10; ++horizontal) {
      if (grid[vertical][horizontal].empty()) {
        grid[vertical][horizontal] = weapon;
        return true;
      }
    }
  }
  return false;
}

void EndOfScreen(Visit& v) {
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
}

void ListNames(Visit& v, const char* heading, const std::string& colour,
               const std::array<std::string_view, 11>& names) {
  v.door.ClearScreen();
  v.door.PrintLine(v.c().white + heading);
  for (std::string_view name : names) v.door.PrintLine(colour + std::string(name));
  EndOfScreen(v);
}

}  // namespace

gamefiles::Status ReadGridFile(const char* name, Grid& grid) {
  std::vector<std::string> items;
  gamefiles::Status status = gamefiles::ReadItems(name, kCells, items);
  if (status.ok()) FillGrid(items, grid);
  return status;
}

void LoadGrids(Visit& v) {
  WithRetry(v, [&] {
    // Most start-ups find no record of a gone visit and only read.
    if (AnyHandRecords()) return RecoverAndReadWeapons(v, v.WeaponGrid);
    return ReadGridFile(kWeaponFile, v.WeaponGrid);
  });
  WithRetry(v, [&] { return ReadGridFile(kSuspectFile, v.SuspectGrid); });
}

void ReadWeaponsNow(Visit& v) {
  // Read only when it changed: a stat() is one round trip on a shared
  // mount, the lock and the read that it spares are five. Looked at without
  // the lock: a file that changes after the look is one the next screen
  // shows, as it would be had the caller read faster.
  if (v.weaponsRead.known && StampOf(kWeaponFile) == v.weaponsRead) return;
  WithRetry(v, [&] {
    // Before the read: a change in between makes the next look read again.
    FileStamp stamp = StampOf(kWeaponFile);
    gamefiles::Status status = ReadGridFile(kWeaponFile, v.WeaponGrid);
    v.weaponsRead = status.ok() ? stamp : FileStamp{};
    return status;
  });
}

void ListSuspects(Visit& v) { ListNames(v, "SUSPECTS!", v.c().yellow, kSuspectNames); }

void ListWeapons(Visit& v) { ListNames(v, "WEAPONS!", v.c().magenta, kWeaponNames); }

void TakeWeapon(Visit& v) {
  if (!v.CarriedWeapon.empty()) {
    v.door.PrintLine(v.c().white + "You already have a weapon in your possession!");
    v.door.StatusLine("Boot This moron off!");
    EndOfScreen(v);
    return;
  }
  std::string taken;
  Grid fresh;
  FileStamp written;
  WithRetry(v, [&] {
    taken.clear();
    written = FileStamp{};
    gamefiles::Hand hand;
    return ChangeWeaponFile(
        fresh,
        [&](Grid& grid, bool& write) {
          std::string& cell = grid[v.Vertical][v.Horizontal];
          if (cell.empty()) return gamefiles::Status::Ok();
          // In the hand record before it leaves wea.dat.
          gamefiles::Status status = gamefiles::Hand::Take(v.mystery, cell, hand);
          if (!status.ok()) return status;
          taken = cell;
          cell.clear();
          write = true;
          return status;
        },
        [&] { v.hand = std::move(hand); }, &written);
  });
  // Hands and grid change before anything is said, so an ending inside the
  // output puts back the weapon that the file no longer holds.
  v.WeaponGrid = fresh;
  if (written.known) v.weaponsRead = written;
  if (taken.empty()) {
    v.door.PrintLine(v.c().white + "There are no weapons in this area!");
    v.door.StatusLine("What a Dweeb!");
  } else {
    v.CarriedWeapon = taken;
    v.door.PrintLine("The " + taken + " is in your possession!");
    --v.TurnsLeft;
  }
  EndOfScreen(v);
}

void DropWeapon(Visit& v) {
  if (v.CarriedWeapon.empty()) {
    v.door.PrintLine(v.c().white + "You don't have a weapon Butthead!");
    v.door.StatusLine("Twit this Jerk!");
    EndOfScreen(v);
    return;
  }
  bool dropped = false;
  Grid fresh;
  FileStamp written;
  WithRetry(v, [&] {
    dropped = false;
    written = FileStamp{};
    return ChangeWeaponFile(
        fresh,
        [&](Grid& grid, bool& write) {
          std::string& cell = grid[v.Vertical][v.Horizontal];
          // A new mystery taken up meanwhile took the weapon with the old one.
          if (!cell.empty() || v.CarriedWeapon.empty()) return gamefiles::Status::Ok();
          cell = v.CarriedWeapon;
          dropped = true;
          write = true;
          return gamefiles::Status::Ok();
        },
        [&] { DiscardHand(v); }, &written);
  });
  v.WeaponGrid = fresh;
  if (written.known) v.weaponsRead = written;
  if (v.CarriedWeapon.empty()) {
    v.door.PrintLine(v.c().white + "You don't have a weapon Butthead!");
    v.door.StatusLine("Twit this Jerk!");
  } else if (!dropped) {
    v.door.PrintLine(v.c().white + "There is already a weapon here!  No can do!");
    v.door.StatusLine("I.Q. -1");
  } else {
    std::string weapon;
    weapon.swap(v.CarriedWeapon);
    v.door.PrintLine(v.c().magenta + "You have dropped the " + weapon);
  }
  EndOfScreen(v);
}

void ShowInventory(Visit& v) {
  if (!v.CarriedWeapon.empty()) {
    v.door.PrintLine(v.c().magenta + "You are lugging around the " + v.CarriedWeapon);
  } else {
    v.door.PrintLine(v.c().white + "You are carrying nothing! I hope it isn't too heavy you twit!");
    v.door.StatusLine("What kind of users do you let on here?");
  }
  EndOfScreen(v);
}

void ReturnCarriedWeapon(Visit& v) {
  // A weapon of a mystery that is over went with it: nothing to put back.
  LookForNewMystery(v);
  if (v.CarriedWeapon.empty()) return;
  bool placed = false;
  Grid fresh;
  WithRetry(v, [&] {
    placed = false;
    return ChangeWeaponFile(
        fresh,
        [&](Grid& grid, bool& write) {
          // A new mystery taken up meanwhile took the weapon with the old one.
          if (!v.CarriedWeapon.empty()) placed = PlaceInFirstEmptyCell(grid, v.CarriedWeapon);
          write = true;  // written back even when no cell was empty
          return gamefiles::Status::Ok();
        },
        [&] {
          if (placed) DiscardHand(v);
        });
  });
  v.WeaponGrid = fresh;
  if (placed) v.CarriedWeapon.clear();
  v.door.PrintLine(v.c().white + "The weapon you were carrying has been left in a random location!");
  EndOfScreen(v);
}

void ReturnCarriedWeaponSilently(Visit& v) {
  if (v.CarriedWeapon.empty()) return;
  // The caller may be gone and nobody can press C, so a lock held by
  // another node is waited out only briefly.
  constexpr int kAttempts = 10;
  constexpr auto kPause = std::chrono::milliseconds(50);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool placed = false;
    Grid fresh;
    // Under the mystery lock like every other change, and only into the
    // mystery the weapon came from: one that is over takes it with it.
    gamefiles::MysteryLock lock;
    gamefiles::Status status = v.mysteryHolds > 0 ? gamefiles::Status::Ok() : lock.TryShared();
    // A commit cut off half way is the next program's to finish; the hand
    // record stays for it.
    if (status.ok() && gamefiles::CommitPending()) return;
    gamefiles::MysteryId standing;
    if (status.ok()) status = gamefiles::ReadMysteryId(standing);
    if (status.ok() && v.mystery.known && !(standing == v.mystery)) {
      v.CarriedWeapon.clear();
      v.hand.Discard();
      return;
    }
    if (status.ok()) {
      status = ChangeWeaponFile(
          fresh,
          [&](Grid& grid, bool& write) {
            placed = PlaceInFirstEmptyCell(grid, v.CarriedWeapon);
            write = placed;
            return gamefiles::Status::Ok();
          },
          [&] { DiscardHand(v); });
    }
    lock.Release();
    if (status.ok()) {
      v.WeaponGrid = fresh;
      if (placed) v.CarriedWeapon.clear();
      return;
    }
    if (!status.busy()) return;
    std::this_thread::sleep_for(kPause);
  }
}

}  // namespace game
