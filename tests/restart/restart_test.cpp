/*
 * Draws new mysteries in temporary game directories and checks the files that result, byte for
 * byte where old data must survive. A test prepares files in a WorkDir, passes a SeededRandom to
 * restart::NewMystery and reads the directory back; CrLfLines, ExpectGrid and ExpectDetectiveList
 * check the layouts, and StoredPlayer supplies records to be reset. The WorkDir must exist before
 * any of these helpers is used, since they work with relative names. The later tests cover what
 * surrounds the draw: held files, the mystery's identity, and a win stored together with the new
 * mystery.
 */
#include "restart/restart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/catalogue.h"
#include "game/mansion_map.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/mystery_lock.h"
#include "gamefiles/records.h"
#include "tests/gamefiles/work_dir.h"

namespace {

using gamefiles::PlayerRecord;
using sleuther_test::WorkDir;

// Gives fractions from 0.0 up to but not including 1.0. The seed fixes the whole sequence, so a
// failing seed can be run again and two objects with one seed draw the same mystery.
class SeededRandom : public gamefiles::RandomSource {
 public:
  explicit SeededRandom(unsigned seed) : engine_(seed) {}
  double Fraction() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  std::mt19937_64 engine_;
};

// Lines of a CR LF file; fails the test on a bare LF or a missing last line end.
std::vector<std::string> CrLfLines(const std::string& name) {
  // Walks from one CR LF to the next: "a\r\nb\r\n" gives "a" and "b", with nothing after the last
  // line end. A tail without CR LF is reported and left out. An empty file gives no lines and no
  // failure.
  std::string text = WorkDir::Get(name);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << name << " ends without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  // Splitting at CR LF leaves a bare LF inside a line, which is where this looks for it.
  for (const auto& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << name;
  return lines;
}

// Turns a catalogue into a set, so that comparisons ignore the order in which names were shuffled.
std::set<std::string> Names(const std::array<std::string_view, 11>& names) {
  return {names.begin(), names.end()};
}

std::set<std::string> Rooms() {
  // Collects the names on the map except the hallway. The set drops repeats, so a room that takes
  // up several cells counts once.
  std::set<std::string> rooms;
  for (const auto& row : game::kMansionMap) {
    for (auto cell : row) {
      if (cell != game::kHallway) rooms.emplace(cell);
    }
  }
  return rooms;
}

// The grid holds each catalogue name exactly once and nothing else.
void ExpectGrid(const std::string& name, const std::array<std::string_view, 11>& catalogue) {
  std::vector<std::string> lines = CrLfLines(name);
  ASSERT_EQ(lines.size(), 100u) << name;
  // A multiset keeps repeats. A name placed twice in addition to the others makes 12 entries,
  // while one placed twice in another's stead leaves 11 entries but only 10 different names, which
  // the set comparison catches.
  std::multiset<std::string> placed;
  for (const auto& line : lines) {
    if (!line.empty()) placed.insert(line);
  }
  EXPECT_EQ(placed.size(), 11u) << name << ": one name per cell, each once";
  EXPECT_EQ(std::set<std::string>(placed.begin(), placed.end()), Names(catalogue)) << name;
}

// First line never drawn and not the answer; the answer once among lines 2 to 11.
// Returns the answer's position (1 to 10).
int ExpectDetectiveList(const std::string& name, const std::array<std::string_view, 11>& catalogue,
                        const std::string& answer) {
  std::vector<std::string> lines = CrLfLines(name);
  EXPECT_LE(lines.size(), 12u);
  EXPECT_EQ(lines.size(), 11u);
  // Together with the count of 11 lines, equal sets mean that each name occurs exactly once.
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), Names(catalogue)) << name;
  // Leaves before lines[0] is touched, which an empty file would not have. An ASSERT cannot be
  // used in a function that returns a value, so 0 is returned as a position outside 1 to 10.
  if (lines.size() != 11u) return 0;
  EXPECT_NE(lines[0], answer) << name << ": the first line is never drawn";
  // The search starts at the second line, but the result is counted from the first. A missing
  // answer gives 11, which would show up as an extra key in the position maps of
  // NewMysteryOverManySeeds.
  auto hit = std::find(lines.begin() + 1, lines.end(), answer);
  EXPECT_NE(hit, lines.end()) << name;
  return static_cast<int>(hit - lines.begin());
}

// Starts from random bytes so that the reserved areas hold something recognisable, then sets the
// fields a restart treats specially to values it must clear or keep. The same seed and name give
// the same record, so a test can rebuild it for comparison.
std::array<std::uint8_t, PlayerRecord::kSize> StoredPlayer(unsigned seed, const char* name) {
  std::mt19937 engine(seed);
  std::array<std::uint8_t, PlayerRecord::kSize> bytes{};
  for (auto& b : bytes) b = static_cast<std::uint8_t>(engine());
  PlayerRecord r = PlayerRecord::Decode(bytes);
  r.PlayerName = name;
  r.LastPlayDate = "12-19-2026";
  // The notebook is 22 characters long, as is the row of dashes that replaces it.
  r.Notebook = "X-X-X-X-X-X-X-X-X-X-XX";
  r.BloodVertical = "3";
  r.BloodHorizontal = "10";
  r.TeamNumber = 2;
  r.Encode(bytes);
  return bytes;
}

std::string Bytes(const std::array<std::uint8_t, PlayerRecord::kSize>& record) {
  return std::string(record.begin(), record.end());
}

TEST(Restart, NewMysteryOverManySeeds) {
  const std::set<std::string> rooms = Rooms();
  // Both maps count how often the answer landed at a position; the checks after the loop need the
  // keys 1 to 10 and no others.
  std::map<int, int> weaponPositions, suspectPositions;
  std::set<std::string> weapons, suspects, murderRooms;
  const std::string message(gamefiles::MessageRecord::kSize, 'm');
  // The checks after the loop expect every weapon, suspect, room and list position to have come
  // up, so a much smaller number of seeds could fail by chance alone.
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    WorkDir dir;
    auto jane = StoredPlayer(seed, "Jane Doe");
    // The offset of 1000 keeps the second player's random bytes different from the first's, so
    // records that changed places would be noticed.
    auto bob = StoredPlayer(seed + 1000, "Bob");
    WorkDir::Put("PLAYERS.DAT", Bytes(jane) + Bytes(bob));
    WorkDir::Put("messages.dat", message);
    WorkDir::Put("fame.dat", "Jane Doe 12-19-2026 21:04:11 in 6 days.\r\n");
    WorkDir::Put("lastwin.dat", "Jane Doe won the last game on 12-19-2026 at 21:04:11 in 6 days.\r\n");
    // Two team records go in and one comes out, a placeholder with id 0.
    WorkDir::Put("TEAMS.DAT", std::string(2 * gamefiles::TeamRecord::kSize, 't'));
    WorkDir::Put("count.dat", " 9\r\n");

    SeededRandom random(seed);
    ASSERT_TRUE(restart::NewMystery(random).ok());

    std::vector<std::string> accuse = CrLfLines("accuse.dat");
    ASSERT_EQ(accuse.size(), 3u);
    EXPECT_TRUE(Names(game::kWeaponNames).count(accuse[0])) << accuse[0];
    EXPECT_TRUE(Names(game::kSuspectNames).count(accuse[1])) << accuse[1];
    EXPECT_TRUE(rooms.count(accuse[2])) << accuse[2];
    weapons.insert(accuse[0]);
    suspects.insert(accuse[1]);
    murderRooms.insert(accuse[2]);

    ExpectGrid("wea.dat", game::kWeaponNames);
    ExpectGrid("sus.dat", game::kSuspectNames);
    ++weaponPositions[ExpectDetectiveList("weapon.dat", game::kWeaponNames, accuse[0])];
    ++suspectPositions[ExpectDetectiveList("suspect.dat", game::kSuspectNames, accuse[1])];

    EXPECT_EQ(WorkDir::Get("count.dat"), " 1\r\n");
    std::string teams = WorkDir::Get("TEAMS.DAT");
    ASSERT_EQ(teams.size(), gamefiles::TeamRecord::kSize);
    auto team = gamefiles::TeamRecord::Decode(
        std::span<const std::uint8_t, gamefiles::TeamRecord::kSize>(
            reinterpret_cast<const std::uint8_t*>(teams.data()), gamefiles::TeamRecord::kSize));
    EXPECT_TRUE(team.IsPlaceholder());
    EXPECT_EQ(team.TeamId, 0);

    std::string players = WorkDir::Get("PLAYERS.DAT");
    ASSERT_EQ(players.size(), 2 * PlayerRecord::kSize);
    for (int i = 0; i < 2; ++i) {
      const auto& before = i == 0 ? jane : bob;
      // Records keep their order and their slots, so the second player is still found one record
      // size further on.
      const char* after = players.data() + i * PlayerRecord::kSize;
      auto r = PlayerRecord::Decode(std::span<const std::uint8_t, PlayerRecord::kSize>(
          reinterpret_cast<const std::uint8_t*>(after), PlayerRecord::kSize));
      EXPECT_EQ(r.Notebook, std::string(22, '-'));
      EXPECT_EQ(r.BloodVertical, "  ");
      EXPECT_EQ(r.BloodHorizontal, "  ");
      EXPECT_EQ(r.Vertical, 10);
      // Both players end up at row 10, column 5, which the next check looks up on the map.
      EXPECT_EQ(r.Horizontal, 5);
      EXPECT_EQ(game::MapCell(r.Vertical, r.Horizontal), "Foyer");
      EXPECT_EQ(r.LastMove, "No Where  ");
      EXPECT_EQ(r.TeamNumber, 0);
      // Kept byte for byte: date, name and both reserved areas.
      std::string was = Bytes(before);
      // The date is the first 10 bytes, 4 reserved bytes start at 48, and the 60 bytes from 52
      // hold the name and the second reserved area.
      EXPECT_EQ(std::string(after, 10), was.substr(0, 10));
      EXPECT_EQ(std::string(after + 48, 4), was.substr(48, 4));
      EXPECT_EQ(std::string(after + 52, 60), was.substr(52, 60));
    }
    EXPECT_EQ(WorkDir::Get("messages.dat"), message);
    EXPECT_EQ(WorkDir::Get("fame.dat"), "Jane Doe 12-19-2026 21:04:11 in 6 days.\r\n");
    // This file already names a winner, so the restart leaves it alone.
    EXPECT_EQ(WorkDir::Get("lastwin.dat"),
              "Jane Doe won the last game on 12-19-2026 at 21:04:11 in 6 days.\r\n");
    // No temporary, no journal: only the lock file that every program shares.
    EXPECT_EQ(WorkDir::Listing(),
              ".sleuther.lock .sleuther.mystery PLAYERS.DAT TEAMS.DAT accuse.dat count.dat fame.dat lastwin.dat messages.dat "
              "sus.dat suspect.dat wea.dat weapon.dat ");
  }
  // Every answer and every place in the lists comes up.
  EXPECT_EQ(weapons, Names(game::kWeaponNames));
  EXPECT_EQ(suspects, Names(game::kSuspectNames));
  EXPECT_EQ(murderRooms, Rooms());
  EXPECT_EQ(weaponPositions.size(), 10u);
  EXPECT_EQ(suspectPositions.size(), 10u);
  // Ten different keys from 1 to 10 leave no room for a stray 0 or 11 from ExpectDetectiveList.
  EXPECT_EQ(weaponPositions.begin()->first, 1);
  EXPECT_EQ(suspectPositions.rbegin()->first, 10);
}

TEST(Restart, EmptyDirectoryGetsEveryFile) {
  WorkDir dir;
  SeededRandom random(7);
  ASSERT_TRUE(restart::NewMystery(random).ok());
  // Files that did not exist get lower-case names, whereas PLAYERS.DAT and TEAMS.DAT above kept
  // their spelling.
  EXPECT_EQ(WorkDir::Listing(),
            ".sleuther.lock .sleuther.mystery accuse.dat count.dat fame.dat lastwin.dat messages.dat players.dat sus.dat "
            "suspect.dat teams.dat wea.dat weapon.dat ");
  EXPECT_EQ(WorkDir::Get("players.dat"), "");
  EXPECT_EQ(WorkDir::Get("messages.dat"), "");
  EXPECT_EQ(WorkDir::Get("fame.dat"), "");
  // Of the files that only carry history, this one alone does not start empty.
  EXPECT_EQ(WorkDir::Get("lastwin.dat"), std::string(restart::kNoWinnerYet) + "\r\n");
}

// The identity changes with every new mystery, and the same seed (the same
// mystery drawn again) still gives a new one.
TEST(Restart, EachNewMysteryHasItsOwnIdentity) {
  WorkDir dir;
  std::vector<gamefiles::MysteryId> seen;
  for (int run = 0; run < 3; ++run) {
    // Made anew with the same seed in each round, so the draws repeat and the identity cannot
    // depend on them alone.
    SeededRandom random(7);
    ASSERT_TRUE(restart::NewMystery(random).ok());
    gamefiles::MysteryId id;
    ASSERT_TRUE(gamefiles::ReadMysteryId(id).ok());
    ASSERT_TRUE(id.known);
    // Compared with all earlier identities, not just the last one, so two values taking turns
    // would fail as well.
    for (const gamefiles::MysteryId& before : seen) EXPECT_FALSE(id == before) << "run " << run;
    seen.push_back(id);
  }
}

TEST(Restart, LastWinnerLineOnlyWhereThereIsNone) {
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"empty file", "", std::string(restart::kNoWinnerYet) + "\r\n"},
      {"a winner", " The House Detective won\r\n", " The House Detective won\r\n"},
  };
  for (const Case& c : cases) {
    WorkDir dir;
    // The upper-case spelling shows that the existing file is found and used, with no lower-case
    // file made beside it.
    WorkDir::Put("LASTWIN.DAT", c.before);
    SeededRandom random(3);
    ASSERT_TRUE(restart::NewMystery(random).ok()) << c.what;
    EXPECT_EQ(WorkDir::Get("LASTWIN.DAT"), c.after) << c.what;
    EXPECT_FALSE(WorkDir::Exists("lastwin.dat")) << c.what;
  }
}

TEST(Restart, TornTailOfThePlayerFileIsKept) {
  WorkDir dir;
  WorkDir::Put("players.dat", Bytes(StoredPlayer(1, "Ann")) + "torn");
  SeededRandom random(5);
  ASSERT_TRUE(restart::NewMystery(random).ok());
  std::string players = WorkDir::Get("players.dat");
  ASSERT_EQ(players.size(), PlayerRecord::kSize + 4);
  // The notebook starts at byte 24 of a record, so the whole record was reset although the file
  // does not end on a record boundary.
  EXPECT_EQ(players.substr(24, 22), std::string(22, '-'));
  EXPECT_EQ(players.substr(PlayerRecord::kSize), "torn");
}

// The player file is reset a slice at a time: records on both sides of a
// slice's edge, the last whole one and a torn tail all come out right.
TEST(Restart, LargePlayerFileIsResetWholeThroughEverySlice) {
  struct Case {
    const char* what;
    // 1024 fills one slice, 1025 puts a single record into a second one, and 2500 makes two full
    // slices and a last one of 452 records.
    std::size_t players;
    std::string tail;
  } cases[] = {
      {"exactly one slice", 1024, ""},
      {"one record past a slice", 1025, ""},
      {"several slices and a torn tail", 2500, "torn"},
  };
  for (const Case& c : cases) {
    WorkDir dir;
    std::string before;
    for (std::size_t i = 0; i < c.players; ++i) {
      std::string name = "Player " + std::to_string(i);
      // The index serves as seed and as part of the name, so a record that landed in another's
      // place would not match.
      before += Bytes(StoredPlayer(static_cast<unsigned>(i), name.c_str()));
    }
    WorkDir::Put("players.dat", before + c.tail);
    SeededRandom random(7);
    ASSERT_TRUE(restart::NewMystery(random).ok()) << c.what;
    std::string players = WorkDir::Get("players.dat");
    ASSERT_EQ(players.size(), before.size() + c.tail.size()) << c.what;
    for (std::size_t i = 0; i < c.players; ++i) {
      const auto* at = reinterpret_cast<const std::uint8_t*>(players.data() + i * PlayerRecord::kSize);
      PlayerRecord r = PlayerRecord::Decode(std::span<const std::uint8_t, PlayerRecord::kSize>(at, PlayerRecord::kSize));
      // ASSERT rather than EXPECT, so a broken slice stops at its first bad record and does not
      // report thousands.
      ASSERT_EQ(gamefiles::Trimmed(r.PlayerName), "Player " + std::to_string(i)) << c.what;
      ASSERT_EQ(r.Notebook, std::string(22, '-')) << c.what << " record " << i;
      ASSERT_EQ(r.Vertical, 10) << c.what;
      ASSERT_EQ(r.Horizontal, 5) << c.what;
      ASSERT_EQ(r.TeamNumber, 0) << c.what;
      ASSERT_EQ(gamefiles::Trimmed(r.LastMove), "No Where") << c.what;
      ASSERT_EQ(r.BloodVertical, "  ") << c.what;
      // The reserved bytes and the date travel unchanged.
      ASSERT_EQ(players.substr(i * PlayerRecord::kSize + 48, 4), before.substr(i * PlayerRecord::kSize + 48, 4));
      // Bytes 82 to 111 are the second reserved area; the name before them was checked above.
      ASSERT_EQ(players.substr(i * PlayerRecord::kSize + 82, 30), before.substr(i * PlayerRecord::kSize + 82, 30));
      ASSERT_EQ(players.substr(i * PlayerRecord::kSize, 10), "12-19-2026");
    }
    EXPECT_EQ(players.substr(before.size()), c.tail) << c.what;
  }
}

// A file held by a game node is tried again; restart waits through the
// injected sleep, never for real. Held past the wait, nothing changes at
// all: no file of the new mystery stands beside the old players.
TEST(Restart, HeldFileIsRetriedThenNothingChanges) {
  // The three files are a reset one, a replaced one and a newly drawn one, and a hold on any of
  // them must stop all the others from changing.
  for (const char* held : {"players.dat", "teams.dat", "wea.dat"}) {
    for (bool releases : {true, false}) {
      SCOPED_TRACE(std::string(held) + (releases ? ", released" : ", held throughout"));
      WorkDir dir;
      WorkDir::Put("players.dat", Bytes(StoredPlayer(2, "Ann")));
      WorkDir::Put("teams.dat", std::string(gamefiles::TeamRecord::kSize, 't'));
      WorkDir::Put("wea.dat", "BFH\r\n");
      WorkDir::Put("count.dat", " 7\r\n");
      // Taken before the run, so files made by a failed attempt would appear as additions.
      const std::string before = WorkDir::Listing();
      // Declared after `dir`, so it is destroyed first and the file is closed before the directory
      // object goes.
      auto holder = std::make_unique<gamefiles::LockedFile>();
      ASSERT_TRUE(gamefiles::LockedFile::Open(held, gamefiles::Sharing::SharedRead, false, *holder).ok());
      int slept = 0;
      restart::Settings settings;
      // With steps of 100 ms and a limit of 1000 ms, a file freed at 300 costs three sleeps, and
      // one that stays held costs ten before the run gives up.
      settings.waitMs = 1000;
      settings.stepMs = 100;
      settings.sleep = [&](int ms) {
        slept += ms;
        if (releases && slept >= 300) holder.reset();
      };
      SeededRandom random(9);
      gamefiles::Status s = restart::NewMystery(random, settings);
      if (releases) {
        EXPECT_TRUE(s.ok()) << s.file << ": " << s.reason;
        EXPECT_EQ(slept, 300);
        EXPECT_EQ(WorkDir::Get("players.dat").substr(24, 22), std::string(22, '-'));
        EXPECT_EQ(WorkDir::Get("count.dat"), " 1\r\n");
      } else {
        EXPECT_TRUE(s.busy());
        EXPECT_EQ(s.file, held);
        EXPECT_EQ(slept, 1000);
        // Rebuilding the record from its seed gives the original bytes, so no copy has to be kept.
        EXPECT_EQ(WorkDir::Get("players.dat"), Bytes(StoredPlayer(2, "Ann")));
        EXPECT_EQ(WorkDir::Get("teams.dat"), std::string(gamefiles::TeamRecord::kSize, 't'));
        EXPECT_EQ(WorkDir::Get("wea.dat"), "BFH\r\n");
        EXPECT_EQ(WorkDir::Get("count.dat"), " 7\r\n");
        // The lock file is the one addition. Its leading dot sorts ahead of the other names, so it
        // can simply be put in front of the old listing.
        EXPECT_EQ(WorkDir::Listing(), ".sleuther.lock " + before) << "nothing made, nothing left behind";
      }
    }
  }
}

// A win kept with its new mystery: the winner's lines land in the same
// commit, only while the mystery solved still stands; a win that comes too
// late writes nothing at all.
TEST(Restart, AWinIsKeptInTheCommitOfTheNewMysteryOrNotAtAll) {
  struct Case {
    const char* what;
    const char* fameBefore;
    bool replacedMeanwhile;  // accuse.dat replaced after the verdict
    // When false, win.solved keeps its default value and names no mystery. The last case shows
    // that such a win is accepted even though accuse.dat has changed.
    bool solvedKnown;
    bool kept;
  } cases[] = {
      {"the first winner", "", false, true, true},
      {"a fame line without its line end", "House Detective 11-02-2026 03:00:00", false, true, true},
      {"another mystery began after the verdict", "", true, true, false},
      {"no mystery stood at the verdict", "", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    WorkDir::Put("accuse.dat", "Screwdriver\r\nDennis Dell\r\nKitchen\r\n");
    WorkDir::Put("fame.dat", c.fameBefore);
    WorkDir::Put("lastwin.dat", "Nobody has won yet.\r\n");
    WorkDir::Put("count.dat", " 5\r\n");
    restart::Win win{"Ann 12-20-2026 12:00:00 in 5 days.", "Ann won the last game on 12-20-2026 at 12:00:00 in 5 days.",
                     {}};
    if (c.solvedKnown) {
      // Read before the replacement below, as at the moment of the verdict. No identity file has
      // been written in this directory, and the read must succeed all the same.
      ASSERT_TRUE(gamefiles::ReadMysteryId(win.solved).ok());
    }
    if (c.replacedMeanwhile) {
      // What another commit does: a new solution and a new identity.
      WorkDir::Put("accuse.dat", "BFH\r\nDiane Dec\r\nFoyer\r\n");
      WorkDir::Put(gamefiles::kMysteryIdFile, gamefiles::MysteryIdFileText(gamefiles::NewMysteryId()));
    }
    // Taken after the possible replacement, because a refused win must leave the solution of the
    // mystery now in play.
    const std::string accuse = WorkDir::Get("accuse.dat");
    SeededRandom random(3);
    gamefiles::Status s = restart::NewMystery(random, {}, &win);
    if (c.kept) {
      ASSERT_TRUE(s.ok()) << s.file << ": " << s.reason;
      std::string fame = c.fameBefore;
      // An old line without its line end is closed first, so the new winner starts on a line of
      // its own. An empty file gets no blank line in front.
      if (!fame.empty()) fame += "\r\n";
      EXPECT_EQ(WorkDir::Get("fame.dat"), fame + win.fameLine + "\r\n");
      EXPECT_EQ(WorkDir::Get("lastwin.dat"), win.lastWinLine + "\r\n");
      EXPECT_EQ(WorkDir::Get("count.dat"), " 1\r\n");
    } else {
      // The refusal covers the whole commit: besides the winner's lines, the day count stays at 5
      // and no new solution is drawn.
      EXPECT_EQ(s.reason, restart::kMysteryGone);
      EXPECT_EQ(WorkDir::Get("fame.dat"), c.fameBefore);
      EXPECT_EQ(WorkDir::Get("lastwin.dat"), "Nobody has won yet.\r\n");
      EXPECT_EQ(WorkDir::Get("count.dat"), " 5\r\n");
      EXPECT_EQ(WorkDir::Get("accuse.dat"), accuse);
    }
  }
}

}  // namespace
