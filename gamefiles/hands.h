// Weapons in the hands of visits, kept where every program can see them, so
// that a weapon never leaves the mansion with a visit that was killed. See
// hands.cpp for the design.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gamefiles/mystery_lock.h"
#include "gamefiles/random_draw.h"
#include "gamefiles/status.h"

namespace gamefiles {

// The record of the weapon this process carries.
class Hand {
 public:
  Hand() = default;
  // Closes the record and leaves it: a visit that ends without putting its
  // weapon back leaves it to the next program that looks.
  ~Hand();
  Hand(Hand&& other) noexcept;
  Hand& operator=(Hand&& other) noexcept;
  Hand(const Hand&) = delete;
  Hand& operator=(const Hand&) = delete;

  // Writes and syncs the record of `weapon`, of `mystery`, locked for as
  // long as this process lives. Only under wea.dat's exclusive lock, before
  // wea.dat loses the weapon.
  static Status Take(const MysteryId& mystery, std::string_view weapon, Hand& out);
  // Removes the record: the weapon is back in wea.dat, or went with its
  // mystery.
  void Discard();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

// One hand record as found in the game directory.
struct HandRecord {
  std::string path;
  bool live = false;      // its visit still runs
  bool readable = false;  // a whole record
  MysteryId mystery;
  std::string weapon;
};

// Every hand record, live or not, looked at without taking anything.
Status ListHands(std::vector<HandRecord>& out);
// The weapons in the hands of live visits of the standing mystery.
std::vector<std::string> LiveWeapons(const MysteryId& standing);

// The records of visits that are gone, each held under its lock until it
// is removed, so that two programs never put one weapon back twice.
class GoneHands {
 public:
  GoneHands() = default;
  ~GoneHands();
  GoneHands(const GoneHands&) = delete;
  GoneHands& operator=(const GoneHands&) = delete;

  // Looks over every record; only under the mystery lock and wea.dat's
  // exclusive lock.
  Status Collect(const MysteryId& standing);
  bool empty() const { return records_.empty(); }
  // Each weapon of the standing mystery that the 100 cells of wea.dat lack
  // goes into a random empty cell; returns how many did.
  int PutBack(std::vector<std::string>& cells, RandomSource& random);
  // Removes the records that are done with (their weapon is in the cells, or
  // their mystery is over); only once the cells are in wea.dat.
  void Remove();

 private:
  struct Record {
    std::string path;
    int fd = -1;
    bool done = false;  // may go
    std::string weapon;
  };
  std::vector<Record> records_;
};

// Under the mystery lock: opens wea.dat alone, puts back the weapons of gone
// visits and removes their records. `returned` counts the weapons.
Status RecoverHands(RandomSource& random, int& returned);

// The name every hand record's name starts with.
inline constexpr std::string_view kHandPrefix = ".sleuther.hand.";

}  // namespace gamefiles
