// The caller's record in players.dat: found (or reserved) at start-up,
// written back by "Saving Data".
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/clock.h"
#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/record_file.h"

namespace game {

namespace {

constexpr const char* kPlayerFile = "players.dat";
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kScanBatch = 1024;  // records to one read: 116 kB

// Names are matched on what the record can hold: the first 30 characters,
// letter case and trailing blanks ignored.
std::string NameKey(std::string_view name) {
  return door::TrimRight(door::Upper(name.substr(0, std::min(name.size(), kNameWidth))));
}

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

struct Lookup {
  bool found = false;
  int slot = 0;
  gamefiles::PlayerRecord record;
};

// Whether a stored name field gives `key` as NameKey would make it, without
// building a text for every record of a large file.
bool FieldHasKey(std::span<const std::uint8_t> field, const std::string& key) {
  auto upper = [](std::uint8_t b) {
    char c = static_cast<char>(b);
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  // Most names differ at once: no need to find the end of this one.
  if (!key.empty() && upper(field[0]) != key[0]) return false;
  std::size_t end = field.size();
  while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) --end;
  if (end != key.size()) return false;
  for (std::size_t i = 0; i < end; ++i) {
    if (upper(field[i]) != key[i]) return false;
  }
  return true;
}

// Reads the records in order, many at a time, until the caller's name
// turns up.
gamefiles::Status Scan(const gamefiles::RecordFile& file, const std::string& key, Lookup& out) {
  out.found = false;
  gamefiles::RecordScanner scanner(file, kScanBatch);
  std::span<const std::uint8_t> bytes;
  while (scanner.Next(bytes)) {
    using gamefiles::PlayerRecord;
    if (!FieldHasKey(bytes.subspan(PlayerRecord::kNameOffset, PlayerRecord::kNameWidth), key)) continue;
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
  v.PlayerSlot = lookup.slot;
  v.record = lookup.record;
}

void SavePlayerRecord(Visit& v) {
  if (!v.CarriedWeapon.empty()) ReturnCarriedWeapon(v);
  v.door.PrintLine(v.c().white + "Saving Data");
  WithRetry(v, [&] {
    // Encoded inside the operation: a new mystery taken up just before it
    // (or while the caller answered a retry) replaced the notebook and the
    // position, and the old ones must not be written.
    v.record.PlayerName = FieldName(v.door.CallerName());
    v.record.LastPlayDate = door::DateText(v.door.clock().Now());
    v.record.Vertical = static_cast<int16_t>(v.Vertical);
    v.record.Horizontal = static_cast<int16_t>(v.Horizontal);
    const std::vector<std::uint8_t> bytes = Encoded(v.record);
    gamefiles::RecordFile file;
    gamefiles::Status status = gamefiles::RecordFile::Open(
        "PLAYERS.DAT", gamefiles::PlayerRecord::kSize, gamefiles::Sharing::Exclusive, true, file);
    if (!status.ok()) return status;
    status = file.Write(static_cast<std::size_t>(v.PlayerSlot), bytes);
    if (!status.ok()) return status;
    return file.file().Sync();
  });
}

}  // namespace game
