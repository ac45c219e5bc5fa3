/*
 * Loads the player and team files into vectors and holds the rules for matching names, member
 * slots, rooms and notebook marks. Both readers go through ReadRecords, whose file object lives
 * only for the call, so callers work on copies with no file held.
 */
#include "admin/game_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <type_traits>

#include "door/text.h"
#include "game/catalogue.h"
#include "game/mansion_map.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/record_file.h"

namespace admin {

namespace {

bool Exists(std::string_view name) {
  struct stat st {};
  return gamefiles::sys::Stat(gamefiles::ResolveName(name), &st) == 0;
}

// `out` is cleared first and filled as the scan goes, so after a failure it may hold the records
// read before it.
template <typename Record, typename Stored>
gamefiles::Status ReadRecords(std::string_view name, std::vector<Stored>& out) {
  out.clear();
  gamefiles::RecordFile file;
  gamefiles::Status status =
      gamefiles::RecordFile::Open(name, Record::kSize, gamefiles::Sharing::SharedRead, false, file);
  if (!status.ok()) return status;
  gamefiles::RecordScanner scanner(file);
  std::span<const std::uint8_t> bytes;
  while (scanner.Next(bytes)) {
    Stored stored;
    stored.record = scanner.number();
    // Chosen at compile time, since StoredPlayer has no team and StoredTeam no player.
    if constexpr (std::is_same_v<Record, gamefiles::PlayerRecord>) {
      stored.player = Record::Decode(std::span<const std::uint8_t, Record::kSize>(bytes));
    } else {
      stored.team = Record::Decode(std::span<const std::uint8_t, Record::kSize>(bytes));
    }
    out.push_back(std::move(stored));
  }
  // Next stops at the end and on an error alike; the status tells which it was.
  return scanner.status();
}

}  // namespace

gamefiles::Status ReadPlayers(std::vector<StoredPlayer>& out) {
  return ReadRecords<gamefiles::PlayerRecord>("players.dat", out);
}

gamefiles::Status ReadTeams(std::vector<StoredTeam>& out) {
  // Needed here because the early return below never reaches ReadRecords.
  out.clear();
  if (!Exists("TEAMS.DAT")) return gamefiles::Status::Ok();
  return ReadRecords<gamefiles::TeamRecord>("TEAMS.DAT", out);
}

std::string NameKey(std::string_view name) {
  // Cut before trimming, so a blank left at the end by the cut goes too.
  return door::TrimRight(door::Upper(name.substr(0, std::min<std::size_t>(name.size(), 30))));
}

const StoredPlayer* FindByName(const std::vector<StoredPlayer>& players, std::string_view name) {
  std::string key = NameKey(name);
  // The result points into `players` and holds only while that vector is unchanged.
  for (const StoredPlayer& stored : players) {
    if (NameKey(stored.player.PlayerName) == key) return &stored;
  }
  return nullptr;
}

bool HoldsMember(const std::string& slot, const std::string& playerName) {
  return door::TrimRight(slot) == door::TrimRight(playerName);
}

std::string RoomAt(int vertical, int horizontal) {
  if (vertical < 1 || vertical > 10 || horizontal < 1 || horizontal > 10) return "";
  std::string_view cell = game::MapCell(vertical, horizontal);
  return cell == game::kHallway ? "hallway" : std::string(cell);
}

bool Marked(const gamefiles::PlayerRecord& player, std::size_t item) {
  // Items count from 1 and characters from 0; a notebook shorter than the item reads as unmarked.
  return item >= 1 && item <= player.Notebook.size() && player.Notebook[item - 1] == 'X';
}

std::string_view ItemName(std::size_t item) {
  if (item >= 1 && item <= 11) return game::kWeaponNames[item - 1];
  // Item 12 is suspect index 0 and item 22 is index 10.
  if (item >= 12 && item <= 22) return game::kSuspectNames[item - 12];
  return "";
}

}  // namespace admin
