// Weapons in hand: a live visit's record is left alone; the weapon of a
// visit that is gone comes back into an empty cell once, never twice, and
// only into the mystery it was taken in.
#include "gamefiles/hands.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/mystery_lock.h"
#include "tests/gamefiles/work_dir.h"
#include "tests/support/fake_random.h"

namespace {

using gamefiles::GoneHands;
using gamefiles::Hand;
using gamefiles::MysteryId;
using sleuther_test::SequenceRandom;
using sleuther_test::WorkDir;

MysteryId Standing() {
  MysteryId id;
  EXPECT_TRUE(gamefiles::ReadMysteryId(id).ok());
  return id;
}

// The record a visit killed while carrying `weapon` leaves behind.
void KilledCarrying(const MysteryId& mystery, const std::string& weapon) {
  pid_t child = ::fork();
  if (child == 0) {
    Hand hand;
    ::_exit(Hand::Take(mystery, weapon, hand).ok() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::vector<std::string> Cells(std::vector<std::pair<int, std::string>> filled) {
  std::vector<std::string> cells(100);
  for (auto& [at, name] : filled) cells[static_cast<std::size_t>(at)] = name;
  return cells;
}

std::string GridText(const std::vector<std::string>& cells) {
  std::string text;
  for (const std::string& cell : cells) text += cell + "\r\n";
  return text;
}

// accuse.dat replaced, as a new mystery replaces it.
// What a new mystery's commit does to the mystery's identity.
void NewAccuseDat() {
  gamefiles::LockedFile file;
  ASSERT_TRUE(gamefiles::LockedFile::Open("accuse.dat", gamefiles::Sharing::Exclusive, false, file).ok());
  ASSERT_TRUE(file.Replace("BFH\r\n").ok());
  WorkDir::Put(gamefiles::kMysteryIdFile, gamefiles::MysteryIdFileText(gamefiles::NewMysteryId()));
}

std::size_t HandRecords() {
  std::vector<gamefiles::HandRecord> records;
  gamefiles::ListHands(records);
  return records.size();
}

TEST(Hands, ALiveVisitsRecordIsLeftAlone) {
  WorkDir dir;
  WorkDir::Put("accuse.dat", "BFH\r\n");
  Hand hand;
  ASSERT_TRUE(Hand::Take(Standing(), "BFH", hand).ok());
  EXPECT_TRUE(hand.held());
  EXPECT_EQ(gamefiles::LiveWeapons(Standing()), std::vector<std::string>{"BFH"});
  GoneHands gone;
  ASSERT_TRUE(gone.Collect(Standing()).ok());
  EXPECT_TRUE(gone.empty());
  hand.Discard();
  EXPECT_FALSE(hand.held());
  EXPECT_EQ(HandRecords(), 0u);
}

// Gone visits' records, one kind at a time: what comes back and where, and
// whether the record goes.
TEST(Hands, TheWeaponOfAGoneVisitComesBackOnce) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> grid;  // wea.dat before
    bool oldMystery;
    const char* record;  // a raw record instead of a taken hand
    int returned;        // weapons put back
    std::vector<std::pair<int, std::string>> after;
  } cases[] = {
      {"missing from the grid", {{0, "Chip Puller"}}, false, nullptr, 1, {{0, "Chip Puller"}, {2, "BFH"}}},
      {"already in the grid (put back before a kill)", {{7, "BFH"}}, false, nullptr, 0, {{7, "BFH"}}},
      {"of a mystery that is over", {}, true, nullptr, 0, {}},
      {"garbled", {}, false, "sleuther hand 1\nnot a mystery\nBFH\n", 0, {}},
      {"without a weapon", {}, false, "", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    WorkDir::Put("accuse.dat", "BFH\r\n");
    MysteryId old = Standing();
    NewAccuseDat();
    MysteryId standing = Standing();
    if (c.record) {
      WorkDir::Put(".sleuther.hand.1.1", c.record);
    } else {
      KilledCarrying(c.oldMystery ? old : standing, "BFH");
    }
    ASSERT_EQ(HandRecords(), 1u);
    std::vector<std::string> cells = Cells(c.grid);
    // The draw picks the 2nd empty cell, 0-based cell 2 when cell 0 is filled.
    SequenceRandom random({SequenceRandom::For(2, 100 - static_cast<int>(c.grid.size()))});
    GoneHands gone;
    ASSERT_TRUE(gone.Collect(standing).ok());
    EXPECT_EQ(gone.PutBack(cells, random), c.returned);
    EXPECT_EQ(cells, Cells(c.after));
    gone.Remove();
    EXPECT_EQ(HandRecords(), 0u) << "the record goes";
    GoneHands again;
    ASSERT_TRUE(again.Collect(standing).ok());
    EXPECT_TRUE(again.empty()) << "nothing for a second program";
  }
}

// A record left by a visit of the version before the identity file names
// the mystery by accuse.dat's device, inode and time: its weapon comes back
// while that accuse.dat stands, whatever device this client reports.
TEST(Hands, ARecordOfTheOlderKindStillBringsItsWeaponBack) {
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "accuse.dat replaced since" : "the same accuse.dat");
    WorkDir dir;
    WorkDir::Put("accuse.dat", "BFH\r\n");
    struct stat accuse {};
    ASSERT_EQ(::stat("accuse.dat", &accuse), 0);
    const std::string older = "sleuther hand 1\n" + std::to_string(accuse.st_dev + 7) + " " +
                              std::to_string(accuse.st_ino) + " " + std::to_string(accuse.st_mtim.tv_sec) + " " +
                              std::to_string(accuse.st_mtim.tv_nsec) + "\nBFH\n";
    WorkDir::Put(".sleuther.hand.1.1", older);
    if (replaced) NewAccuseDat();
    std::vector<std::string> cells = Cells({});
    SequenceRandom random({SequenceRandom::For(3, 100)});
    GoneHands gone;
    ASSERT_TRUE(gone.Collect(Standing()).ok());
    EXPECT_EQ(gone.PutBack(cells, random), replaced ? 0 : 1);
    EXPECT_EQ(cells, replaced ? Cells({}) : Cells({{2, "BFH"}}));
    gone.Remove();
    EXPECT_EQ(HandRecords(), 0u);
  }
}

// Under the mystery lock, through wea.dat: the weapon goes back once. A
// program killed after writing wea.dat but before removing the record
// leaves the record; the next one finds the weapon there and only removes it.
TEST(Hands, RecoveryThroughTheWeaponFileNeverPutsAWeaponBackTwice) {
  WorkDir dir;
  WorkDir::Put("accuse.dat", "BFH\r\n");
  const std::vector<std::string> start = Cells({{0, "Chip Puller"}});
  WorkDir::Put("wea.dat", GridText(start));
  KilledCarrying(Standing(), "BFH");
  {
    // The first program: wea.dat written, then killed before the removal.
    GoneHands gone;
    ASSERT_TRUE(gone.Collect(Standing()).ok());
    std::vector<std::string> cells = start;
    SequenceRandom random({0.5});
    ASSERT_EQ(gone.PutBack(cells, random), 1);
    gamefiles::LockedFile wea;
    ASSERT_TRUE(gamefiles::LockedFile::Open("wea.dat", gamefiles::Sharing::Exclusive, false, wea).ok());
    ASSERT_TRUE(wea.Replace(GridText(cells)).ok());
  }
  ASSERT_EQ(HandRecords(), 1u);
  const std::string once = WorkDir::Get("wea.dat");
  SequenceRandom random({0.0});
  int returned = -1;
  ASSERT_TRUE(gamefiles::RecoverHands(random, returned).ok());
  EXPECT_EQ(returned, 0);
  EXPECT_EQ(WorkDir::Get("wea.dat"), once);
  EXPECT_EQ(HandRecords(), 0u);
  std::vector<std::string> items = gamefiles::SplitItems(once);
  EXPECT_EQ(std::count(items.begin(), items.end(), "BFH"), 1);
}

}  // namespace
