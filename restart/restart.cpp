#include "restart/restart.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string_view>

#include "game/catalogue.h"
#include "game/mansion_map.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/records.h"

namespace restart {

namespace {

using gamefiles::LockedFile;
using gamefiles::Sharing;
using gamefiles::Status;

// Foyer, where every player starts a new mystery.
constexpr int16_t kStartVertical = 10;
constexpr int16_t kStartHorizontal = 5;

// 0 .. count-1.
std::size_t Pick(gamefiles::RandomSource& random, std::size_t count) {
  int drawn = random.Draw(static_cast<int>(count));
  return static_cast<std::size_t>(std::clamp(drawn, 1, static_cast<int>(count)) - 1);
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

void SleepMs(int milliseconds) {
  struct timespec pause {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Runs a file operation again while another node holds the file.
template <typename Operation>
Status WithRetry(const Settings& settings, Operation operation) {
  for (int waited = 0;; waited += settings.stepMs) {
    Status status = operation();
    if (!status.busy() || waited >= settings.busyWaitMs) return status;
    if (settings.sleep) {
      settings.sleep(settings.stepMs);
    } else {
      SleepMs(settings.stepMs);
    }
  }
}

bool Exists(std::string_view name) {
  struct stat st {};
  return gamefiles::sys::Stat(gamefiles::ResolveName(name), &st) == 0;
}

Status WriteGrid(std::string_view name, const std::array<std::string, 100>& grid) {
  return gamefiles::WriteLines(name, std::vector<std::string>(grid.begin(), grid.end()));
}

// One pass over the player file under its exclusive lock, rewritten whole.
Status ResetPlayers() {
  LockedFile file;
  Status status = LockedFile::Open("PLAYERS.DAT", Sharing::Exclusive, true, file);
  if (!status.ok()) return status;
  std::string content;
  status = file.ReadAll(content);
  if (!status.ok() || content.empty()) return status;
  constexpr std::size_t kSize = gamefiles::PlayerRecord::kSize;
  auto* bytes = reinterpret_cast<std::uint8_t*>(content.data());
  // A torn tail (no whole record) is left exactly as it is.
  for (std::size_t at = 0; at + kSize <= content.size(); at += kSize) {
    std::span<std::uint8_t, kSize> record(bytes + at, kSize);
    gamefiles::PlayerRecord player = gamefiles::PlayerRecord::Decode(record);
    player.Notebook = std::string(22, '-');
    player.BloodVertical.clear();
    player.BloodHorizontal.clear();
    player.Vertical = kStartVertical;
    player.Horizontal = kStartHorizontal;
    player.LastMove = "No Where";
    player.TeamNumber = 0;
    player.Encode(record);
  }
  return file.Replace(content);
}

Status ResetTeams() {
  std::array<std::uint8_t, gamefiles::TeamRecord::kSize> record{};
  gamefiles::TeamRecord::Placeholder().Encode(record);
  LockedFile file;
  Status status = LockedFile::Open("TEAMS.DAT", Sharing::Exclusive, true, file);
  if (!status.ok()) return status;
  return file.Replace(std::string(record.begin(), record.end()));
}

Status CreateWhenMissing(std::string_view name) {
  if (Exists(name)) return Status::Ok();
  LockedFile file;
  return LockedFile::Open(name, Sharing::Exclusive, true, file);
}

// lastwin.dat must hold a line for the game to show; one without any is
// given the friendly line, one with a winner is left alone.
Status EnsureLastWinner() {
  if (Exists("lastwin.dat")) {
    std::vector<std::string> items;
    Status status = gamefiles::ReadAllItems("lastwin.dat", items);
    if (!status.ok() || !items.empty()) return status;
  }
  LockedFile file;
  Status status = LockedFile::Open("lastwin.dat", Sharing::Exclusive, true, file);
  if (!status.ok()) return status;
  std::uint64_t size = 0;
  status = file.Size(size);
  if (!status.ok() || size > 0) return status;  // someone wrote a winner meanwhile
  return file.Replace(std::string(kNoWinnerYet) + "\r\n");
}

}  // namespace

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

Status NewMystery(gamefiles::RandomSource& random, const Settings& settings) {
  Mystery m = DrawMystery(random);
  const std::function<Status()> steps[] = {
      [&] { return WriteGrid("wea.dat", m.weaponGrid); },
      [&] { return WriteGrid("sus.dat", m.suspectGrid); },
      [&] { return gamefiles::WriteLines("weapon.dat", m.weaponList); },
      [&] { return gamefiles::WriteLines("suspect.dat", m.suspectList); },
      [&] { return gamefiles::WriteLines("accuse.dat", {m.weapon, m.suspect, m.room}); },
      [&] { return gamefiles::WriteLines("count.dat", {" 1"}); },
      [&] { return ResetTeams(); },
      [&] { return ResetPlayers(); },
      [&] { return CreateWhenMissing("MESSAGES.DAT"); },
      [&] { return CreateWhenMissing("fame.dat"); },
      [&] { return EnsureLastWinner(); },
  };
  for (const auto& step : steps) {
    Status status = WithRetry(settings, step);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace restart
