// The caller's record in players.dat: found (or reserved) at start-up,
// written back by "Saving Data" and by the teammate notebook's merge; and the
// list of every player's name.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/clock.h"
#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "game/player_file.h"
#include "game/player_name.h"
#include "game/record_batches.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/record_file.h"

namespace game {

namespace {

constexpr const char* kPlayerFile = "players.dat";
constexpr std::size_t kScanBatch = 1024;  // records to one read: 116 kB

std::string FieldName(const std::string& callerName) {
  std::string name = callerName.substr(0, std::min(callerName.size(), kNameWidth));
  name.resize(kNameWidth, ' ');
  return name;
}

std::vector<std::uint8_t> Encoded(const gamefiles::PlayerRecord& record) {
  std::vector<std::uint8_t> bytes(gamefiles::PlayerRecord::kSize);
  record.Encode(std::span<std::uint8_t, gamefiles::PlayerRecord::kSize>(bytes));
  return bytes;
}

std::span<const std::uint8_t> NameField(std::span<const std::uint8_t> record) {
  return record.subspan(gamefiles::PlayerRecord::kNameOffset, gamefiles::PlayerRecord::kNameWidth);
}

struct Lookup {
  bool found = false;
  int slot = 0;
  gamefiles::PlayerRecord record;
};

// Reads the records in order, many at a time, until the caller's name
// turns up.
gamefiles::Status Scan(const gamefiles::RecordFile& file, const std::string& key, Lookup& out) {
  out.found = false;
  gamefiles::RecordScanner scanner(file, kScanBatch);
  std::span<const std::uint8_t> bytes;
  while (scanner.Next(bytes)) {
    using gamefiles::PlayerRecord;
    if (!FieldHasKey(NameField(bytes), key)) continue;
    PlayerRecord record = PlayerRecord::Decode(std::span<const std::uint8_t, PlayerRecord::kSize>(bytes));
    out = {true, static_cast<int>(scanner.number()), record};
    return gamefiles::Status::Ok();
  }
  return scanner.status();
}

bool PlayerFileExists() {
  struct stat st {};
  return gamefiles::sys::Stat(gamefiles::ResolveName(kPlayerFile), &st) == 0;
}

// What a new player starts with, as the record is stored at once.
gamefiles::PlayerRecord NewPlayerRecord(const std::string& callerName) {
  gamefiles::PlayerRecord record = gamefiles::PlayerRecord::Zero();
  record.Notebook = std::string(22, '-');
  record.LastMove = "No Where";
  record.PlayerName = FieldName(callerName);
  record.LastPlayDate = std::string(10, ' ');  // not yet saved: the caller may come again today
  record.Vertical = 10;
  record.Horizontal = 5;
  return record;
}

}  // namespace

void FindPlayer(Visit& v) {
  const std::string key = NameKey(v.door.CallerName());
  Lookup lookup;
  if (PlayerFileExists()) {
    WithRetry(v, [&] {
      gamefiles::RecordFile file;
      gamefiles::Status status = gamefiles::RecordFile::Open(
          kPlayerFile, gamefiles::PlayerRecord::kSize, gamefiles::Sharing::SharedRead, false, file);
      // Gone since the check: the exclusive pass below creates it.
      if (!status.ok() && !status.busy() && !PlayerFileExists()) return gamefiles::Status::Ok();
      if (!status.ok()) return status;
      return Scan(file, key, lookup);
    });
  }
  if (!lookup.found) {
    // A new player's record is appended at once, so that two new players on
    // two nodes never get the same record number. The scan is repeated under
    // the exclusive lock, because another node may have appended since.
    WithRetry(v, [&] {
      gamefiles::RecordFile file;
      gamefiles::Status status = gamefiles::RecordFile::Open(
          kPlayerFile, gamefiles::PlayerRecord::kSize, gamefiles::Sharing::Exclusive, true, file);
      if (!status.ok()) return status;
      status = Scan(file, key, lookup);
      if (!status.ok() || lookup.found) return status;
      gamefiles::PlayerRecord record = NewPlayerRecord(v.door.CallerName());
      int slot = static_cast<int>(file.Count()) + 1;
      status = file.Write(static_cast<std::size_t>(slot), Encoded(record));
      if (!status.ok()) return status;
      status = file.file().Sync();
      if (!status.ok()) return status;
      v.NewPlayer = true;
      lookup.slot = slot;
      lookup.record = record;
      return status;
    });
  }
  // A record reserved for a new player whose visit ended before any save
  // holds no date yet: its player is still new (greeted as one, and free to
  // play again today).
  if (lookup.found && lookup.record.LastPlayDate.find_first_not_of(std::string(" \0", 2)) == std::string::npos) {
    v.NewPlayer = true;
  }
  v.PlayerSlot = lookup.slot;
  v.record = lookup.record;
}

gamefiles::Status FindPlayerRecord(const gamefiles::RecordFile& players, std::string_view name,
                                   gamefiles::PlayerRecord& record, bool& found) {
  Lookup lookup;
  gamefiles::Status status = Scan(players, NameKey(name), lookup);
  found = status.ok() && lookup.found;
  if (found) record = lookup.record;
  return status;
}

void PrepareCallerRecord(Visit& v) {
  v.record.PlayerName = FieldName(v.door.CallerName());
  v.record.LastPlayDate = door::DateText(v.door.clock().Now());
  v.record.Vertical = static_cast<int16_t>(v.Vertical);
  v.record.Horizontal = static_cast<int16_t>(v.Horizontal);
}

gamefiles::Status StoreCallerRecord(Visit& v, gamefiles::RecordFile& players) {
  const std::string key = NameKey(v.door.CallerName());
  int slot = v.PlayerSlot;
  bool stillMine = false;
  if (slot >= 1 && static_cast<std::size_t>(slot) <= players.Count()) {
    std::vector<std::uint8_t> bytes;
    bool whole = false;
    gamefiles::Status status = players.Read(static_cast<std::size_t>(slot), bytes, whole);
    if (!status.ok()) return status;
    stillMine = whole && FieldHasKey(NameField(bytes), key);
  }
  if (!stillMine) {
    // The file changed under the visit: the caller's record is wherever
    // the name is now, or there is none any more.
    Lookup lookup;
    gamefiles::Status status = Scan(players, key, lookup);
    if (!status.ok()) return status;
    slot = lookup.found ? lookup.slot : static_cast<int>(players.Count()) + 1;
  }
  gamefiles::Status status = players.Write(static_cast<std::size_t>(slot), Encoded(v.record));
  if (!status.ok()) return status;
  status = players.file().Sync();
  if (status.ok()) v.PlayerSlot = slot;
  return status;
}

void ListPlayerNames(Visit& v, const std::function<void()>& begin) {
  // A pass is 120 kB of records in one read; the names are kept as fixed
  // fields and each line is built in one reused string, so a list of a
  // million players costs no allocation per player.
  constexpr std::size_t kNamesPerPass = 1024;
  using Name = std::array<std::uint8_t, gamefiles::PlayerRecord::kNameWidth>;
  RecordBatches batches(kPlayerFile, gamefiles::PlayerRecord::kSize, kNamesPerPass);
  door::ListOutput list(v.door);
  std::string line;
  ShowInBatches<Name>(
      v, batches, kNamesPerPass,
      [](std::size_t, std::span<const std::uint8_t> record) -> std::optional<Name> {
        Name name;
        std::span<const std::uint8_t> field = NameField(record);
        std::copy(field.begin(), field.end(), name.begin());
        return name;
      },
      begin,
      [&v, &line](const Name& name) {
        line.assign(v.c().yellow);
        door::AppendWithoutControls(line, std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
        v.door.PrintLine(line);
      });
}

void SavePlayerRecord(Visit& v) {
  if (!v.CarriedWeapon.empty()) ReturnCarriedWeapon(v);
  v.door.PrintLine(v.c().white + "Saving Data");
  WithRetry(v, [&] {
    // Encoded inside the operation: a new mystery taken up just before it
    // (or while the caller answered a retry) replaced the notebook and the
    // position, and the old ones must not be written.
    PrepareCallerRecord(v);
    gamefiles::RecordFile file;
    gamefiles::Status status = gamefiles::RecordFile::Open(
        "PLAYERS.DAT", gamefiles::PlayerRecord::kSize, gamefiles::Sharing::Exclusive, true, file);
    if (!status.ok()) return status;
    return StoreCallerRecord(v, file);
  });
}

}  // namespace game
