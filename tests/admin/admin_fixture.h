// The game directory that sleuther-admin's tests work on, and the way they
// run the tool in it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "admin/admin.h"
#include "gamefiles/records.h"
#include "tests/support/fake_clock.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {

namespace fs = std::filesystem;
using gamefiles::MessageRecord;
using gamefiles::PlayerRecord;
using gamefiles::TeamRecord;

// The day on which the tests run, in the MM-DD-YYYY form of the player file. It must name the same
// date as clock_ below, or no player counts as having played today.
constexpr const char* kToday = "12-21-2026";

// status starts at -1, so a result that was never filled in can't pass for a success.
struct Ran {
  int status = -1;
  std::string out, err;
};

// Returns exactly kSize bytes, so a file of several records is made by joining the strings with +.
template <typename Record>
std::string Encoded(const Record& record) {
  std::array<std::uint8_t, Record::kSize> bytes{};
  record.Encode(bytes);
  return std::string(bytes.begin(), bytes.end());
}

template <typename Record>
std::vector<Record> Decoded(const std::string& content) {
  std::vector<Record> records;
  // A tail shorter than a record is dropped without a word: with records of 100 bytes, 250 bytes
  // would give two. A test that cares about the exact length has to compare the raw file content.
  for (std::size_t at = 0; at + Record::kSize <= content.size(); at += Record::kSize) {
    records.push_back(Record::Decode(std::span<const std::uint8_t, Record::kSize>(
        reinterpret_cast<const std::uint8_t*>(content.data()) + at, Record::kSize)));
  }
  return records;
}

// Each team gets the same password, which lets the tests search all output for it.
inline TeamRecord Team(int id, const std::string& name, std::array<std::string, 5> members) {
  TeamRecord team = TeamRecord::Placeholder();
  team.TeamName = name;
  team.TeamPassword = "SECRET";
  team.TeamId = static_cast<int16_t>(id);
  team.Members = members;
  return team;
}

inline MessageRecord Note(const std::string& to, const std::string& from, int16_t days, const std::string& text) {
  MessageRecord note;
  note.DaysOnSystem = days;
  note.Recipient = to;
  note.Sender = from;
  note.TextLine1 = text;
  return note;
}

// Four players, two teams, five notes. Jane Doe played today; the name of
// record 2 holds code page 437 letters, that of record 3 an escape
// sequence a caller typed.
class AdminTest : public ::testing::Test {
 protected:
  // The order of the AddPlayer calls fixes the record numbers 1 to 4 that the tests expect, so a
  // new player belongs at the end.
  void SetUp() override {
    PlayerRecord jane = MakePlayer("Jane Doe", 6, 5, kToday);
    jane.Notebook = "X---------X-X---------";  // Keyboard Cable, BFH, Katie Keyboard
    jane.BloodVertical = "3";
    jane.BloodHorizontal = "4";
    jane.TeamNumber = 1;
    dir_.AddPlayer(jane);
    dir_.AddPlayer(MakePlayer("Jos\x82 M\x81ller", 2, 2, "12-19-2026"));
    PlayerRecord evil = PlayerRecord::Zero();
    // ESC [2J clears the screen of an ANSI terminal, so printing this name raw would show.
    evil.PlayerName = "Evil\x1b[2J Guy";
    dir_.AddPlayer(evil);
    dir_.AddPlayer(MakePlayer("Bob Smith", 10, 5, kToday));

    // Team 2 holds Jane's exact name twice and once in small letters, to tell an exact comparison
    // from one that ignores case.
    dir_.Write("TEAMS.DAT", Encoded(Team(1, "Sleuths", {"Jane Doe", "Bob Smith", "OPEN", "OPEN", "OPEN"})) +
                                Encoded(Team(2, "Jane's Other", {"jane doe", "Jane Doe", "Jane Doe", "OPEN", "OPEN"})));
    // Records 1 and 3 are both to Jane, in different letter case; record 5 is free.
    dir_.Write("MESSAGES.DAT", Encoded(Note("Jane Doe", "Bob Smith", 2, "See you in the Kitchen")) +
                                   Encoded(Note("All", "Jane Doe", 1, "Hello everyone")) +
                                   Encoded(Note("JANE DOE", "Bob Smith", 3, "Again")) +
                                   Encoded(Note("Bob Smith", "Jane Doe", 1, "Hi Bob")) +
                                   Encoded(Note(gamefiles::kFreeMarker, "", 0, "")));
    settings_.clock = &clock_;
    // Waiting only counts up, so no test spends real time on a held file.
    settings_.patience.sleep = [this](int) { ++sleeps_; };
  }

  // The tool works in the game directory by -d, as a sysop elsewhere runs it.
  Ran Admin(std::vector<std::string> args) {
    args.insert(args.begin(), {"-d", dir_.path()});
    return Run(args);
  }
  // Passes the arguments as they are, for tests that bring their own -d or leave it out.
  Ran Run(const std::vector<std::string>& args) {
    // The working directory belongs to the whole process, so it is put back after the run.
    fs::path before = fs::current_path();
    std::ostringstream out, err;
    Ran ran;
    ran.status = admin::RunAdmin(args, out, err, settings_);
    fs::current_path(before);
    ran.out = out.str();
    ran.err = err.str();
    return ran;
  }
  std::vector<PlayerRecord> Players() const { return Decoded<PlayerRecord>(dir_.Read("players.dat")); }
  std::vector<TeamRecord> Teams() const { return Decoded<TeamRecord>(dir_.Read("TEAMS.DAT")); }
  std::vector<MessageRecord> Notes() const { return Decoded<MessageRecord>(dir_.Read("MESSAGES.DAT")); }

  GameDir dir_;
  FakeClock clock_{door::LocalTime{2026, 12, 21, 9, 30, 0, 0}};
  // Points to clock_, which is declared first and therefore outlives it.
  admin::Settings settings_;
  int sleeps_ = 0;
};

}  // namespace sleuther_test
