/*
 * Reads the game's record files one decoded record at a time and answers small questions about
 * names, dates, rooms and notebook marks. The scans for players, teams and notes share
 * ScanRecords, which waits for the shared read and then hands each record to a visitor while the
 * file is open. A missing team or note file counts as empty; a missing players.dat does not. The
 * other functions keep no state.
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

template <typename Record, typename Visit>
gamefiles::Status ScanRecords(std::string_view name, const Patience& patience, Visit visit) {
  // Only the opening is retried; once it succeeds, the visitor runs for each record under that one
  // open file.
  gamefiles::RecordFile file;
  gamefiles::Status status = Patiently(patience, [&] {
    return gamefiles::RecordFile::Open(name, Record::kSize, gamefiles::Sharing::SharedRead, false, file);
  });
  if (!status.ok()) return status;
  gamefiles::RecordScanner scanner(file);
  std::span<const std::uint8_t> bytes;
  while (scanner.Next(bytes)) {
    visit(scanner.number(), Record::Decode(std::span<const std::uint8_t, Record::kSize>(bytes)));
  }
  return scanner.status();
}

}  // namespace

gamefiles::Status ScanPlayers(const Patience& patience, const std::function<void(const StoredPlayer&)>& visit) {
  // One object is refilled for each record, so a visitor that wants to keep a player must copy it.
  StoredPlayer stored;
  return ScanRecords<gamefiles::PlayerRecord>("players.dat", patience, [&](std::size_t n, gamefiles::PlayerRecord p) {
    stored.record = n;
    stored.player = std::move(p);
    visit(stored);
  });
}

gamefiles::Status ReadTeams(std::vector<StoredTeam>& out) {
  out.clear();
  if (!Exists("TEAMS.DAT")) return gamefiles::Status::Ok();
  Patience once;
  // With no wait Patiently returns after the first attempt, and a caller that wants to wait
  // repeats the whole read; the clear above makes that start afresh.
  once.waitMs = 0;
  return ScanRecords<gamefiles::TeamRecord>("TEAMS.DAT", once, [&](std::size_t n, gamefiles::TeamRecord t) {
    out.push_back(StoredTeam{n, std::move(t)});
  });
}

gamefiles::Status ScanNotes(const Patience& patience, const std::function<void(const StoredNote&)>& visit) {
  if (!Exists("MESSAGES.DAT")) return gamefiles::Status::Ok();
  StoredNote stored;
  return ScanRecords<gamefiles::MessageRecord>("MESSAGES.DAT", patience, [&](std::size_t n, gamefiles::MessageRecord m) {
    // Free records are skipped but still numbered, so `n` stays the record's place in the file.
    if (m.IsFree()) return;
    stored.record = n;
    stored.note = std::move(m);
    visit(stored);
  });
}

std::string IsoDate(std::string_view stored) {
  std::string date = door::TrimRight(stored);
  // Checks length, dashes and digits: 03-09-1995 becomes 1995-03-09.
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return "";
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (date[i] < '0' || date[i] > '9') return "";
  }
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

std::string NameKey(std::string_view name) {
  // The cut comes before the trim, so blanks that end the first 30 characters go too.
  return door::TrimRight(door::Upper(name.substr(0, std::min<std::size_t>(name.size(), 30))));
}

const StoredPlayer* FindByName(const std::vector<StoredPlayer>& players, std::string_view name) {
  std::string key = NameKey(name);
  for (const StoredPlayer& stored : players) {
    if (NameKey(stored.player.PlayerName) == key) return &stored;
  }
  return nullptr;
}

bool HoldsMember(const std::string& slot, const std::string& playerName) {
  return door::TrimRight(slot) == door::TrimRight(playerName);
}

bool NamesPlayer(const std::string& field, const std::string& playerName) {
  return door::Upper(door::TrimRight(field)) == door::Upper(door::TrimRight(playerName));
}

std::string RoomAt(int vertical, int horizontal) {
  if (vertical < 1 || vertical > 10 || horizontal < 1 || horizontal > 10) return "";
  std::string_view cell = game::MapCell(vertical, horizontal);
  return cell == game::kHallway ? "hallway" : std::string(cell);
}

bool Marked(const gamefiles::PlayerRecord& player, std::size_t item) {
  // A notebook shorter than the item number counts as unmarked.
  return item >= 1 && item <= player.Notebook.size() && player.Notebook[item - 1] == 'X';
}

std::string_view ItemName(std::size_t item) {
  if (item >= 1 && item <= 11) return game::kWeaponNames[item - 1];
  // Suspects follow the eleven weapons: item 14 is suspect index 2.
  if (item >= 12 && item <= 22) return game::kSuspectNames[item - 12];
  return "";
}

}  // namespace admin
