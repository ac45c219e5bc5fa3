// The caller's record in players.dat: found again by name, reserved at once
// for a new player, and written byte for byte by Quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/colours.h"
#include "gamefiles/records.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

const door::ColourCodes c = door::ColourCodes::Ansi();

std::vector<Step> Join(std::vector<Step> first, const std::vector<Step>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// Start-up, then the given keys at the menu, then Q.
std::vector<Step> PlayAndQuit(const std::vector<std::string>& keys = {}) {
  std::vector<Step> steps = StartUpSteps();
  for (const std::string& key : keys) steps.push_back({kMenuPrompt, key});
  steps.push_back({kMenuPrompt, "Q"});
  steps.push_back({"Saving Data", ""});
  return steps;
}

// The caller `name`; the visit ends by itself unless `hangUp`.
PlayOptions Caller(const std::string& name = "Test Caller", bool hangUp = false) {
  PlayOptions options;
  options.visit.facts.name = name;
  options.visit.hangUpAtEnd = hangUp;
  return options;
}

// A record as the file holds it, built field by field at its offsets.
struct RecordBytes {
  std::string bytes = std::string(116, '\0');
  RecordBytes& Text(std::size_t at, std::size_t width, const std::string& text) {
    std::string field = text;
    field.resize(width, ' ');
    bytes.replace(at, width, field);
    return *this;
  }
  RecordBytes& Int16(std::size_t at, int value) {
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
    return *this;
  }
  RecordBytes& Raw(std::size_t at, const std::string& raw) {
    bytes.replace(at, raw.size(), raw);
    return *this;
  }
};

TEST(PlayerFileTest, QuitWritesTheWholeRecordInItsSlot) {
  GameDir dir;
  dir.ClearGrids();
  dir.AddPlayer(MakePlayer("Someone Else", 1, 1));
  gamefiles::PlayerRecord stored = MakePlayer("Test Caller", 3, 7, "12-19-2026", "West");
  stored.Notebook = "X--X-----------------X";
  stored.TeamNumber = 0x0102;
  stored.Reserved48 = {0xde, 0xad, 0xbe, 0xef};
  for (std::size_t i = 0; i < stored.Reserved82.size(); ++i) {
    stored.Reserved82[i] = static_cast<std::uint8_t>(0x80 + i);
  }
  stored.BloodVertical = "8";
  stored.BloodHorizontal = "10";
  dir.AddPlayer(stored);
  std::string first = dir.Read("players.dat").substr(0, 116);

  VisitResult r = PlayVisit(dir, PlayAndQuit({"N"}), Caller());
  ASSERT_EQ(r.failedStep, "");
  EXPECT_TRUE(r.finished);

  std::string reserved82;
  for (int i = 0; i < 30; ++i) reserved82 += static_cast<char>(0x80 + i);
  RecordBytes expected;
  expected.Text(0, 10, "12-20-2026")
      .Int16(10, 7)
      .Int16(12, 2)
      .Text(14, 10, "North")
      .Text(24, 22, "X--X-----------------X")
      .Int16(46, 0x0102)
      .Raw(48, "\xde\xad\xbe\xef")
      .Text(52, 30, "Test Caller")
      .Raw(82, reserved82)
      .Text(112, 2, "8")
      .Text(114, 2, "10");
  EXPECT_EQ(dir.Read("players.dat"), first + expected.bytes);

  std::string ending = c.red + "RETURNING TO BBS\r\n" + c.white + "Saving Data\r\n";
  EXPECT_EQ(ScreenAt(r.output, ending), ending);
}

TEST(PlayerFileTest, NewPlayerIsStoredAtOnceAndMayComeBackTheSameDay) {
  GameDir dir;
  // Carrier lost at the menu: nothing saved, but the record is there.
  VisitResult first = PlayVisit(dir, Join(StartUpSteps(), {{kMenuPrompt, ""}}), Caller("Test Caller", true));
  ASSERT_EQ(first.failedStep, "");
  RecordBytes reserved;
  reserved.Text(0, 10, "")
      .Int16(10, 5)
      .Int16(12, 10)
      .Text(14, 10, "No Where")
      .Text(24, 22, "----------------------")
      .Text(52, 30, "Test Caller");
  EXPECT_EQ(dir.Read("players.dat"), reserved.bytes);

  // Never saved, so still a new player: welcomed as one, in the record kept.
  VisitResult again = PlayVisit(dir, PlayAndQuit(), Caller());
  ASSERT_EQ(again.failedStep, "");
  EXPECT_NE(again.output.find(c.green + "Welcome to Sleuther,  Test Caller"), std::string::npos);
  EXPECT_EQ(again.output.find("Glad you came back"), std::string::npos);
  EXPECT_NE(again.output.find("The last move you made was No Where into location (10,5)"),
            std::string::npos);
  std::vector<gamefiles::PlayerRecord> players = dir.Players();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(gamefiles::Trimmed(players[0].LastPlayDate), "12-20-2026");
  EXPECT_EQ(dir.Read("players.dat").size(), 116u);
}

TEST(PlayerFileTest, MissingPlayerFileIsCreated) {
  GameDir dir;
  ASSERT_EQ(::unlink(dir.File("players.dat").c_str()), 0);
  VisitResult r = PlayVisit(dir, PlayAndQuit(), Caller());
  ASSERT_EQ(r.failedStep, "");
  EXPECT_NE(r.output.find("Welcome to Sleuther,  Test Caller"), std::string::npos);
  std::vector<gamefiles::PlayerRecord> players = dir.Players();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(gamefiles::Trimmed(players[0].PlayerName), "Test Caller");
}

// Two new players whose visits overlap: each keeps a record of his own.
TEST(PlayerFileTest, OverlappingNewPlayersNeverShareARecord) {
  GameDir dir;
  VisitResult alice = PlayVisit(dir, Join(StartUpSteps(), {{kMenuPrompt, ""}}), Caller("Alice Able", true));
  ASSERT_EQ(alice.failedStep, "");
  // Alice is still "playing" (her record is only reserved) when Bob plays.
  VisitResult bob = PlayVisit(dir, PlayAndQuit({"N"}), Caller("Bob Baker"));
  ASSERT_EQ(bob.failedStep, "");
  VisitResult aliceQuits = PlayVisit(dir, PlayAndQuit({"E"}), Caller("Alice Able"));
  ASSERT_EQ(aliceQuits.failedStep, "");

  std::vector<gamefiles::PlayerRecord> players = dir.Players();
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(gamefiles::Trimmed(players[0].PlayerName), "Alice Able");
  EXPECT_EQ(players[0].Vertical, 10);
  EXPECT_EQ(players[0].Horizontal, 6);
  EXPECT_EQ(gamefiles::Trimmed(players[1].PlayerName), "Bob Baker");
  EXPECT_EQ(players[1].Vertical, 9);
  EXPECT_EQ(players[1].Horizontal, 5);
}

TEST(PlayerFileTest, CallerIsFoundByTheFirstThirtyCharactersCaseBlind) {
  struct Case {
    std::string stored, caller;
    bool found;
  };
  const Case cases[] = {
      {"TEST CALLER", "Test Caller", true},
      {"test caller", "Test Caller", true},
      {"Bartholomew Fitzgerald Montgom", "Bartholomew Fitzgerald Montgomery-Smythe", true},
      {"Test Callers", "Test Caller", false},
      {" Test Caller", "Test Caller", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored + " / " + k.caller);
    GameDir dir;
    dir.AddPlayer(MakePlayer(k.stored, 3, 7, "12-20-2026"));
    // Found: refused, as he saved today. Not found: a new player.
    std::string next = k.found ? "Please try again tomorrow!!" : "Welcome to Sleuther,  ";
    VisitResult r = PlayVisit(dir, {{"Press C", "C"}, {next, ""}}, Caller(k.caller, true));
    EXPECT_EQ(r.failedStep, "");
    EXPECT_EQ(dir.Players().size(), k.found ? 1u : 2u);
  }
}

TEST(PlayerFileTest, LongNameIsSavedCutAndFoundAgain) {
  GameDir dir;
  const std::string name = "Bartholomew Fitzgerald Montgomery-Smythe";
  VisitResult first = PlayVisit(dir, PlayAndQuit(), Caller(name));
  ASSERT_EQ(first.failedStep, "");
  ASSERT_EQ(dir.Players().size(), 1u);
  EXPECT_EQ(dir.Players()[0].PlayerName, name.substr(0, 30));

  VisitResult again = PlayVisit(dir, {{"Press C", "C"}, {"Please try again tomorrow!!", ""}},
                                Caller(name, true));
  EXPECT_EQ(again.failedStep, "");
  EXPECT_EQ(dir.Players().size(), 1u);
}

// A sysop's tool may remove players and close up the file while a visit
// goes on: the save writes into the record that is the caller's when it
// writes, never over another player's.
TEST(PlayerFileTest, TheSaveFindsTheCallersRecordAfterTheFileWasRewritten) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // the file at start-up (the caller is found in record 2)
    std::vector<std::string> during;  // as the tool leaves it, while the caller is at the menu
    std::vector<std::string> after;   // names afterwards
    std::size_t callerAt;             // record of the saved caller (1-based)
  };
  const Case cases[] = {
      {"untouched", {"Ann", "Test Caller", "Bob"}, {"Ann", "Test Caller", "Bob"},
       {"Ann", "Test Caller", "Bob"}, 2},
      {"moved up by a removal", {"Ann", "Test Caller", "Bob"}, {"Test Caller", "Bob"}, {"Test Caller", "Bob"}, 1},
      {"another player now in his slot", {"Ann", "Test Caller", "Bob"}, {"Ann", "Bob", "TEST CALLER"},
       {"Ann", "Bob", "Test Caller"}, 3},
      {"removed", {"Ann", "Test Caller", "Bob"}, {"Ann", "Bob"}, {"Ann", "Bob", "Test Caller"}, 3},
      {"the file emptied", {"Ann", "Test Caller"}, {}, {"Test Caller"}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameDir dir;
    dir.ClearGrids();
    auto write = [&dir](const std::vector<std::string>& names) {
      dir.Write("players.dat", "");
      for (const std::string& name : names) dir.AddPlayer(MakePlayer(name, 7, 5));
    };
    write(k.before);
    std::vector<Step> steps = StartUpSteps();
    Step quit(kMenuPrompt, "Q");
    quit.whileWaiting = [&] { write(k.during); };
    steps.push_back(quit);
    steps.push_back({"Saving Data", ""});
    VisitResult r = PlayVisit(dir, steps, Caller());
    ASSERT_EQ(r.failedStep, "");
    std::vector<gamefiles::PlayerRecord> players = dir.Players();
    std::vector<std::string> names;
    for (const gamefiles::PlayerRecord& p : players) names.push_back(gamefiles::Trimmed(p.PlayerName));
    EXPECT_EQ(names, k.after);
    ASSERT_GE(players.size(), k.callerAt);
    const gamefiles::PlayerRecord& saved = players[k.callerAt - 1];
    EXPECT_EQ(saved.LastPlayDate, "12-20-2026");
    EXPECT_EQ(saved.Vertical, 7);  // where his record had him
    for (std::size_t i = 0; i < players.size(); ++i) {
      if (i != k.callerAt - 1) {
        EXPECT_EQ(players[i].LastPlayDate, "12-19-2026") << names[i];
      }
    }
  }
}

// Listing the other players reads their records, but the caller's own
// (moved) record is what gets saved.
TEST(PlayerFileTest, ReadingOtherRecordsLeavesTheCallersRecordAlone) {
  GameDir dir;
  dir.ClearGrids();
  dir.AddPlayer(MakePlayer("Test Caller", 5, 5, "12-19-2026", "South"));
  dir.AddPlayer(MakePlayer("Someone Else", 1, 1));
  std::vector<Step> steps = StartUpSteps();
  steps.push_back({kMenuPrompt, "N"});
  steps.push_back({kMenuPrompt, "O"});
  steps.push_back({"Someone Else", "C"});
  steps.push_back({kMenuPrompt, "Q"});
  steps.push_back({"Saving Data", ""});
  VisitResult r = PlayVisit(dir, steps, Caller());
  ASSERT_EQ(r.failedStep, "");
  gamefiles::PlayerRecord saved = dir.Players()[0];
  EXPECT_EQ(gamefiles::Trimmed(saved.LastMove), "North");
  EXPECT_EQ(saved.Vertical, 4);
  EXPECT_EQ(saved.Horizontal, 5);
}

}  // namespace
}  // namespace sleuther_test
