#include "restart/restart.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "game/catalogue.h"
#include "game/mansion_map.h"
#include "gamefiles/file_set.h"
#include "gamefiles/line_file.h"
#include "gamefiles/record_file.h"
#include "gamefiles/records.h"

namespace restart {

namespace {

using gamefiles::FileSet;
using gamefiles::Status;

// Foyer, where every player starts a new mystery.
constexpr int16_t kStartVertical = 10;
constexpr int16_t kStartHorizontal = 5;

// 0 .. count-1.
std::size_t Pick(gamefiles::RandomSource& random, std::size_t count) {
  int drawn = random.Draw(static_cast<int>(count));
  return static_cast<std::size_t>(std::clamp(drawn, 1, static_cast<int>(count)) - 1);
}

// Each line and CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

template <typename T>
void Shuffle(gamefiles::RandomSource& random, std::vector<T>& items) {
  for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[Pick(random, i)]);
}

std::vector<std::string> RoomNames() {
  std::vector<std::string> rooms;
  for (const auto& row : game::kMansionMap) {
    for (std::string_view cell : row) {
      if (cell == game::kHallway) continue;
      if (std::find(rooms.begin(), rooms.end(), cell) == rooms.end()) rooms.emplace_back(cell);
    }
  }
  return rooms;
}

// Eleven names in distinct random cells.
std::array<std::string, 100> PlaceGrid(gamefiles::RandomSource& random,
                                       const std::array<std::string_view, 11>& names) {
  std::vector<int> cells(100);
  for (int i = 0; i < 100; ++i) cells[i] = i;
  Shuffle(random, cells);
  std::array<std::string, 100> grid;
  for (std::size_t i = 0; i < names.size(); ++i) grid[cells[i]] = names[i];
  return grid;
}

// The detective draws entry k = 1..10 of a list read from position 0; one
// wrong name goes first, where no draw reaches it, and the answer hides
// among the ten names behind it.
std::vector<std::string> DetectiveList(gamefiles::RandomSource& random,
                                       const std::array<std::string_view, 11>& names,
                                       const std::string& answer) {
  std::vector<std::string> others;
  for (std::string_view name : names) {
    if (name != answer) others.emplace_back(name);
  }
  Shuffle(random, others);
  std::vector<std::string> candidates(others.begin() + 1, others.end());
  candidates.push_back(answer);
  Shuffle(random, candidates);
  std::vector<std::string> list{others.front()};
  list.insert(list.end(), candidates.begin(), candidates.end());
  return list;
}

std::string GridText(const std::array<std::string, 100>& grid) {
  return Lines(std::vector<std::string>(grid.begin(), grid.end()));
}

// A player back in the Foyer with a clean notebook and no team; the name,
// the date and the reserved bytes stay. `player` is the walk's one record,
// decoded into again each time, so the walk allocates nothing per player.
void ResetPlayer(std::span<std::uint8_t, gamefiles::PlayerRecord::kSize> record,
                 gamefiles::PlayerRecord& player) {
  player.DecodeFrom(record);
  ResetInvestigation(player);
  player.TeamNumber = 0;
  player.Encode(record);
}

// Every player reset, the file read a slice at a time into its staged
// replacement: a million players never sit in memory. A file without a
// whole record has nothing to reset and is left alone; a torn tail (no
// whole record) is kept exactly as it is.
Status StagePlayers(FileSet& set) {
  constexpr const char* kName = "PLAYERS.DAT";
  if (!set.Exists(kName)) return set.Stage(kName, "");
  const gamefiles::LockedFile& file = set.Current(kName);
  constexpr std::size_t kSize = gamefiles::PlayerRecord::kSize;
  std::uint64_t size = 0;
  Status status = file.Size(size);
  if (!status.ok() || size < kSize) return status;
  gamefiles::Replacement* staged = nullptr;
  status = set.BeginStage(kName, staged);
  if (!status.ok()) return status;
  gamefiles::PlayerRecord player;
  return gamefiles::RewriteRecords(file, *staged, kSize, 1024, [&](std::size_t, std::span<std::uint8_t> record) {
    ResetPlayer(std::span<std::uint8_t, kSize>(record.data(), kSize), player);
  });
}

std::string PlaceholderTeams() {
  std::array<std::uint8_t, gamefiles::TeamRecord::kSize> record{};
  gamefiles::TeamRecord::Placeholder().Encode(record);
  return std::string(record.begin(), record.end());
}

Status ReadCurrent(const FileSet& set, const char* name, std::string& content) {
  content.clear();
  if (!set.Exists(name)) return Status::Ok();
  return set.Current(name).ReadAll(content);
}

}  // namespace

// Assigned in place, so that a walk through every player allocates nothing.
void ResetInvestigation(gamefiles::PlayerRecord& player) {
  player.Notebook.assign(22, '-');
  player.BloodVertical.clear();
  player.BloodHorizontal.clear();
  player.Vertical = kStartVertical;
  player.Horizontal = kStartHorizontal;
  player.LastMove.assign("No Where");
}

Mystery DrawMystery(gamefiles::RandomSource& random) {
  Mystery m;
  m.weapon = game::kWeaponNames[Pick(random, game::kWeaponNames.size())];
  m.suspect = game::kSuspectNames[Pick(random, game::kSuspectNames.size())];
  std::vector<std::string> rooms = RoomNames();
  m.room = rooms[Pick(random, rooms.size())];
  m.weaponGrid = PlaceGrid(random, game::kWeaponNames);
  m.suspectGrid = PlaceGrid(random, game::kSuspectNames);
  m.weaponList = DetectiveList(random, game::kWeaponNames, m.weapon);
  m.suspectList = DetectiveList(random, game::kSuspectNames, m.suspect);
  return m;
}

Status NewMystery(gamefiles::RandomSource& random, const Settings& settings, Season season) {
  return NewMystery(random, settings, nullptr, season);
}

Status NewMystery(gamefiles::RandomSource& random, const Settings& settings, const Win* win, Season season) {
  const bool newSeason = season == Season::Begins;
  Mystery m = DrawMystery(random);
  FileSet set;
  Status status = FileSet::Take({"wea.dat", "sus.dat", "weapon.dat", "suspect.dat", "accuse.dat", "count.dat",
                                 "TEAMS.DAT", "PLAYERS.DAT", "MESSAGES.DAT", "fame.dat", "lastwin.dat",
                                 gamefiles::kMysteryIdFile},
                                settings, set);
  if (!status.ok()) return status;
  if (win && win->solved.known) {
    // Judged and written under one lock: another node's win, the House
    // Detective's or the sysop's restart may have landed since the verdict.
    gamefiles::MysteryId standing;
    status = gamefiles::ReadMysteryId(standing);
    if (!status.ok()) return status;
    if (!(standing == win->solved)) return Status::Failed("accuse.dat", kMysteryGone);
  }
  std::string lastWinner, fame;
  status = ReadCurrent(set, "lastwin.dat", lastWinner);
  if (status.ok() && win) status = ReadCurrent(set, "fame.dat", fame);
  if (status.ok()) status = StagePlayers(set);
  if (!status.ok()) return status;
  if (win) {
    // A last line without its line end would run into the new one.
    if (!fame.empty() && fame.back() != '\n') fame += "\r\n";
    fame += win->fameLine + "\r\n";
  }

  struct Change {
    const char* name;
    std::string content;
    bool wanted;
  };
  const Change changes[] = {
      {"wea.dat", GridText(m.weaponGrid), true},
      {"sus.dat", GridText(m.suspectGrid), true},
      {"weapon.dat", Lines(m.weaponList), true},
      {"suspect.dat", Lines(m.suspectList), true},
      {"accuse.dat", Lines({m.weapon, m.suspect, m.room}), true},
      {"count.dat", Lines({" 1"}), true},
      {"TEAMS.DAT", PlaceholderTeams(), true},
      {"MESSAGES.DAT", "", !set.Exists("MESSAGES.DAT")},
      // A new season starts the Hall of Fame afresh; a win adds its line.
      {"fame.dat", newSeason ? std::string() : fame, newSeason || win || !set.Exists("fame.dat")},
      // The game shows the last winner's line: a file without one is given
      // the friendly line, one with a winner is left alone.
      {"lastwin.dat", win && !newSeason ? win->lastWinLine + "\r\n" : Lines({kNoWinnerYet}),
       newSeason || win || gamefiles::SplitItems(lastWinner).empty()},
      // A new identity with the new files: every machine sees the change.
      {gamefiles::kMysteryIdFile, gamefiles::MysteryIdFileText(gamefiles::NewMysteryId()), true},
  };
  for (const Change& change : changes) {
    if (!change.wanted) continue;
    status = set.Stage(change.name, change.content);
    if (!status.ok()) return status;
  }
  return set.Commit();
}

}  // namespace restart
