#include "admin/player_actions.h"

#include <sys/stat.h>

#include <span>
#include <string_view>
#include <vector>

#include "admin/display_text.h"
#include "admin/game_state.h"
#include "door/text.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/record_file.h"
#include "gamefiles/records.h"

namespace admin {

namespace {

using gamefiles::LockedFile;
using gamefiles::PlayerRecord;
using gamefiles::Sharing;
using gamefiles::Status;

constexpr std::size_t kPlayerSize = PlayerRecord::kSize;

Status NoSuchPlayer(const std::string& name) {
  return Status::Failed("", "no player named \"" + ShownText(name) + "\" in players.dat");
}

bool Exists(std::string_view name) {
  struct stat st {};
  return gamefiles::sys::Stat(gamefiles::ResolveName(name), &st) == 0;
}

template <typename Record>
std::span<std::uint8_t, Record::kSize> RecordAt(std::string& content, std::size_t index) {
  return std::span<std::uint8_t, Record::kSize>(reinterpret_cast<std::uint8_t*>(content.data()) + index * Record::kSize,
                                                Record::kSize);
}

// The index (from 0) of the first whole record with this name in the
// content of players.dat; npos when there is none.
std::size_t FindRecord(std::string& content, std::string_view name) {
  std::string key = NameKey(name);
  for (std::size_t i = 0; (i + 1) * kPlayerSize <= content.size(); ++i) {
    if (NameKey(PlayerRecord::Decode(RecordAt<PlayerRecord>(content, i)).PlayerName) == key) return i;
  }
  return std::string::npos;
}

// A note is addressed to a player when its recipient, without trailing
// blanks, equals the name in any letter case (notes to all do not count).
bool AddressedTo(const gamefiles::MessageRecord& note, const std::string& playerName) {
  return !note.IsFree() && door::Upper(door::TrimRight(note.Recipient)) == door::Upper(door::TrimRight(playerName));
}

// Opens the player's slots of every team; true when one changed.
bool OpenSlots(std::string& teams, const std::string& playerName, int& opened) {
  bool changed = false;
  for (std::size_t i = 0; (i + 1) * gamefiles::TeamRecord::kSize <= teams.size(); ++i) {
    auto bytes = RecordAt<gamefiles::TeamRecord>(teams, i);
    gamefiles::TeamRecord team = gamefiles::TeamRecord::Decode(bytes);
    bool here = false;
    for (std::string& slot : team.Members) {
      if (!HoldsMember(slot, playerName)) continue;
      slot = "OPEN";
      here = true;
      ++opened;
    }
    if (here) {
      team.Encode(bytes);
      changed = true;
    }
  }
  return changed;
}

// Counts the notes addressed to the player, and frees them when `free`, as
// the nightly run frees an old note; true when one changed.
bool FreeNotes(std::string& notes, const std::string& playerName, bool free, int& count) {
  bool changed = false;
  for (std::size_t i = 0; (i + 1) * gamefiles::MessageRecord::kSize <= notes.size(); ++i) {
    auto bytes = RecordAt<gamefiles::MessageRecord>(notes, i);
    gamefiles::MessageRecord note = gamefiles::MessageRecord::Decode(bytes);
    if (!AddressedTo(note, playerName)) continue;
    ++count;
    if (!free) continue;
    note.DaysOnSystem = 0;
    note.Recipient = gamefiles::kFreeMarker;
    note.Encode(bytes);
    changed = true;
  }
  return changed;
}

// One attempt with every file taken first; Busy when any of them is held,
// and then nothing has been changed.
Status RemoveOnce(const std::string& name, bool removeNotes, RemoveResult& result) {
  result = RemoveResult{};
  LockedFile players, teams, notes;
  Status status = LockedFile::Open("players.dat", Sharing::Exclusive, false, players);
  if (!status.ok()) return status;
  if (Exists("TEAMS.DAT")) {
    status = LockedFile::Open("TEAMS.DAT", Sharing::Exclusive, false, teams);
    if (!status.ok()) return status;
  }
  if (Exists("MESSAGES.DAT")) {
    status = LockedFile::Open("MESSAGES.DAT", removeNotes ? Sharing::Exclusive : Sharing::SharedRead, false, notes);
    if (!status.ok()) return status;
  }

  std::string playerBytes, teamBytes, noteBytes;
  status = players.ReadAll(playerBytes);
  if (status.ok() && teams.isOpen()) status = teams.ReadAll(teamBytes);
  if (status.ok() && notes.isOpen()) status = notes.ReadAll(noteBytes);
  if (!status.ok()) return status;

  std::size_t index = FindRecord(playerBytes, name);
  if (index == std::string::npos) return NoSuchPlayer(name);
  const std::string stored = PlayerRecord::Decode(RecordAt<PlayerRecord>(playerBytes, index)).PlayerName;
  result.name = door::TrimRight(stored);
  result.record = index + 1;
  result.notesRemoved = removeNotes;

  // The player's record goes last: should a step fail, the player is still
  // there and the same removal can simply be run again.
  if (OpenSlots(teamBytes, stored, result.slotsOpened)) {
    status = teams.Replace(teamBytes);
    if (!status.ok()) return status;
  }
  if (FreeNotes(noteBytes, stored, removeNotes, result.notesToThem)) {
    status = notes.Replace(noteBytes);
    if (!status.ok()) return status;
  }
  playerBytes.erase(index * kPlayerSize, kPlayerSize);
  return players.Replace(playerBytes);
}

}  // namespace

Status PlayAgainToday(const std::string& name, const std::string& today, const Patience& patience,
                      PlayAgainResult& result) {
  return Patiently(patience, [&]() -> Status {
    result = PlayAgainResult{};
    gamefiles::RecordFile file;
    Status status = gamefiles::RecordFile::Open("players.dat", kPlayerSize, Sharing::Exclusive, false, file);
    if (!status.ok()) return status;
    std::string key = NameKey(name);
    std::vector<std::uint8_t> bytes;
    for (std::size_t n = 1; n <= file.Count(); ++n) {
      bool found = false;
      status = file.Read(n, bytes, found);
      if (!status.ok()) return status;
      if (!found) break;
      PlayerRecord player = PlayerRecord::Decode(std::span<const std::uint8_t, kPlayerSize>(bytes));
      if (NameKey(player.PlayerName) != key) continue;
      result.name = door::TrimRight(player.PlayerName);
      result.lastVisit = door::TrimRight(player.LastPlayDate);
      // The start-up refuses a second visit only for today's date.
      if (door::Upper(result.lastVisit) != door::Upper(today)) return Status::Ok();
      player.LastPlayDate.clear();
      player.Encode(std::span<std::uint8_t, kPlayerSize>(bytes));
      result.changed = true;
      return file.Write(n, bytes);
    }
    return NoSuchPlayer(name);
  });
}

Status RemovePlayer(const std::string& name, bool removeNotes, const Patience& patience, RemoveResult& result) {
  return Patiently(patience, [&] { return RemoveOnce(name, removeNotes, result); });
}

}  // namespace admin
