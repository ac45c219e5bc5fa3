/*
 * Builds a small set of game data files in a temporary directory and plays scripted visits against
 * them. The two grid files hold one name per line for 100 cells, so placing something means
 * reading the whole file, changing one line and writing it back. Player and team records go
 * through their own Encode and Decode as fixed-size blocks. A test prepares the directory first,
 * then calls PlayVisit, then reads back what the visit left; nothing is cached here, so readers
 * see the files as they stand.
 */
#include "tests/support/game_fixture.h"

#include <unistd.h>

#include <array>
#include <cstdint>

#include "game/catalogue.h"
#include "game/commands.h"
#include "tests/support/fake_random.h"

namespace sleuther_test {

namespace {

// Ends every line with CR LF, the last one too, so 100 empty lines become 200 bytes.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Undoes JoinLines: a final CR LF adds no empty entry, text after the last CR LF is kept as a line
// of its own, and empty text gives no lines.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Cells run row by row, ten to a row, and both coordinates must be 1 to 10: (5,2) becomes index 4
// * 10 + 1 = 41, the 42nd line.
std::vector<std::string> GridLines(const std::vector<Placement>& placements) {
  std::vector<std::string> lines(100);
  for (const Placement& p : placements) lines[(p.vertical - 1) * 10 + (p.horizontal - 1)] = p.name;
  return lines;
}

void SetCell(const GameDir& dir, const std::string& file, int vertical, int horizontal,
             const std::string& name) {
  std::vector<std::string> lines = SplitCrLf(dir.Read(file));
  // Pads a short file or cuts a long one to 100 lines, so that any cell with coordinates from 1 to
  // 10 has a line to change.
  lines.resize(100);
  lines[(vertical - 1) * 10 + (horizontal - 1)] = name;
  dir.Write(file, JoinLines(lines));
}

}  // namespace

std::vector<Placement> DefaultWeapons() {
  std::vector<Placement> placements;
  for (int n = 0; n < 11; ++n) {
    // A row has ten cells, so the eleventh name (n = 10) goes to the next row.
    int vertical = n < 10 ? 2 : 3;
    int horizontal = n < 10 ? n + 1 : 1;
    placements.push_back({vertical, horizontal, std::string(game::kWeaponNames[n])});
  }
  return placements;
}

std::vector<Placement> DefaultSuspects() {
  std::vector<Placement> placements;
  for (int n = 0; n < 11; ++n) {
    int vertical = n < 10 ? 4 : 5;
    int horizontal = n < 10 ? n + 1 : 2;
    placements.push_back({vertical, horizontal, std::string(game::kSuspectNames[n])});
  }
  return placements;
}

GameDir::GameDir() {
  SetSolution("Screwdriver", "Dennis Dell", "Kitchen");
  SetDay(" 5");
  Write("lastwin.dat", "Nobody has won yet.\r\n");
  Write("fame.dat", "");
  Write("sleuther.cfg", JoinLines({"Test", "Sysop", "", "60"}));
  Write("wea.dat", JoinLines(GridLines(DefaultWeapons())));
  Write("sus.dat", JoinLines(GridLines(DefaultSuspects())));
  Write("players.dat", "");
  Write("MESSAGES.DAT", "");
  std::array<std::uint8_t, gamefiles::TeamRecord::kSize> team{};
  gamefiles::TeamRecord::Placeholder().Encode(team);
  // Built from the iterator range so that zero bytes in the record are kept; a C string would end
  // at the first one.
  Write("TEAMS.DAT", std::string(team.begin(), team.end()));
  Write("welcome.ans", "\x1b[1;33mThe Test Mansion\r\n\x1b[0mPress C");
  Write("welcome.asc", "The Test Mansion\r\nPress C");
}

void GameDir::SetSolution(const std::string& weapon, const std::string& suspect,
                          const std::string& room) {
  Write("accuse.dat", JoinLines({weapon, suspect, room}));
}

void GameDir::SetDay(const std::string& countLine) { Write("count.dat", countLine + "\r\n"); }

void GameDir::PlaceWeapon(int vertical, int horizontal, const std::string& name) {
  SetCell(*this, "wea.dat", vertical, horizontal, name);
}

void GameDir::PlaceSuspect(int vertical, int horizontal, const std::string& name) {
  SetCell(*this, "sus.dat", vertical, horizontal, name);
}

void GameDir::ClearGrids() {
  std::vector<std::string> empty(100);
  Write("wea.dat", JoinLines(empty));
  Write("sus.dat", JoinLines(empty));
}

void GameDir::AddPlayer(const gamefiles::PlayerRecord& record) {
  std::array<std::uint8_t, gamefiles::PlayerRecord::kSize> bytes{};
  record.Encode(bytes);
  // Appends after the records already there, so Players() returns them in the order they were
  // added.
  Write("players.dat", Read("players.dat") + std::string(bytes.begin(), bytes.end()));
}

std::vector<gamefiles::PlayerRecord> GameDir::Players() const {
  std::string data = Read("players.dat");
  std::vector<gamefiles::PlayerRecord> players;
  constexpr std::size_t kSize = gamefiles::PlayerRecord::kSize;
  // Steps one whole record at a time; a shorter tail is left out, and an empty file gives no
  // players.
  for (std::size_t at = 0; at + kSize <= data.size(); at += kSize) {
    std::array<std::uint8_t, kSize> bytes{};
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<std::uint8_t>(data[at + i]);
    players.push_back(gamefiles::PlayerRecord::Decode(bytes));
  }
  return players;
}

std::vector<std::string> GameDir::WeaponLines() const { return SplitCrLf(Read("wea.dat")); }

gamefiles::PlayerRecord MakePlayer(const std::string& name, int vertical, int horizontal,
                                   const std::string& lastPlayDate, const std::string& lastMove) {
  gamefiles::PlayerRecord record = gamefiles::PlayerRecord::Zero();
  record.LastPlayDate = lastPlayDate;
  record.Vertical = static_cast<int16_t>(vertical);
  record.Horizontal = static_cast<int16_t>(horizontal);
  record.LastMove = lastMove;
  record.Notebook = std::string(22, '-');
  record.PlayerName = name;
  return record;
}

std::vector<Step> StartUpSteps() {
  return {
      {"Press C", "C"},
      {"Num Lock is on.", "C"},
      {"(East/west)", "C"},
      {"End of messages......", "C"},
  };
}

std::string ContinueBytes(const door::ColourCodes& c) {
  return c.blue + "Press {" + c.magenta + "C" + c.blue + "} to {" + c.magenta + "C" + c.blue +
         "}ontinue.";
}

// If expected is CR LF, CR LF, "AB", CR LF, then lead is 4 and "AB" is searched for. Found at
// offset 10, the result is the 8 bytes from offset 6, so the blank lines are part of the
// comparison too.
std::string ScreenAt(const std::string& output, const std::string& expected, std::size_t from) {
  // Anchored on the first line that is not empty.
  std::size_t lead = 0;
  while (expected.compare(lead, 2, "\r\n") == 0) lead += 2;
  std::string firstLine = expected.substr(lead, expected.find("\r\n", lead) - lead);
  // Starting at from + lead keeps the returned text from reaching back before `from`. An npos from
  // a failed search counts as 0, since adding to it would wrap round.
  std::size_t at = output.find(firstLine, from == std::string::npos ? 0 : from + lead);
  // With the search started at 0, the line may stand too near the beginning to have the leading
  // blank lines before it, and at - lead would wrap round.
  if (at == std::string::npos || at < lead) return "<not found: " + firstLine + ">";
  return output.substr(at - lead, expected.size());
}

// The workDir in options.visit is always replaced by the path of `dir`. The callback refers to
// local variables of this call, so it must not be run after PlayVisit has returned.
VisitResult PlayVisit(const GameDir& dir, const std::vector<Step>& steps,
                      const PlayOptions& options) {
  VisitOptions visit = options.visit;
  visit.workDir = dir.path();
  // SequenceRandom takes its index modulo the number of fractions, so an empty list is replaced by
  // a single 0.0.
  std::vector<double> fractions =
      options.randomFractions.empty() ? std::vector<double>{0.0} : options.randomFractions;
  std::string restart = options.restartProgram.empty() ? "/bin/true" : options.restartProgram;
  return RunVisit(visit, steps, [&](door::Door& door, FakeClock&) {
    for (int fd : options.notInherited) ::close(fd);
    SequenceRandom random(fractions);
    game::GameOptions game;
    game.random = &random;
    game.restartProgram = restart;
    game.minutesWhenNotConfigured = options.minutesWhenNotConfigured;
    // What the door's own start-up does between DoorInit and the game.
    door.ShowFile("welcome", "c");
    // Runs after the welcome screen, whose closing "Press C" is what the first of StartUpSteps
    // waits for.
    game::RunGame(door, game);
  });
}

}  // namespace sleuther_test
