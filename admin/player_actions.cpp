/*
 * Renames, resets, removes and readmits players. All but PlayAgainToday follow one path: take the
 * files as a set, find the player's record, edit the records in the set, and commit as the last
 * step, so an earlier failure returns with no commit. FindPlayers must run before the edits,
 * because it yields the record number and the stored spelling by which team slots and notes are
 * matched. PlayAgainToday changes a single record directly under an exclusive open.
 */
#include "admin/player_actions.h"

#include <sys/stat.h>

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "admin/display_text.h"
#include "admin/file_edits.h"
#include "admin/game_state.h"
#include "door/text.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/record_file.h"
#include "gamefiles/records.h"
#include "restart/restart.h"

namespace admin {

namespace {

using gamefiles::LockedFile;
using gamefiles::MessageRecord;
using gamefiles::PlayerRecord;
using gamefiles::Sharing;
using gamefiles::Status;
using gamefiles::TeamRecord;

constexpr std::size_t kPlayerSize = PlayerRecord::kSize;
constexpr std::size_t kTeamSize = TeamRecord::kSize;
constexpr std::size_t kNoteSize = MessageRecord::kSize;

Status NoSuchPlayer(const std::string& name) {
  return Status::Failed("", "no player named \"" + ShownText(name) + "\" in players.dat");
}

// A note is addressed to a player when its recipient is the name (notes to
// all do not count).
bool AddressedTo(const MessageRecord& note, const std::string& playerName) {
  // A free record is ruled out first, since its recipient field holds the marker and not a name.
  return !note.IsFree() && NamesPlayer(note.Recipient, playerName);
}

// A note freed as the nightly run frees an old one.
void FreeNote(MessageRecord& note) {
  note.DaysOnSystem = 0;
  note.Recipient = gamefiles::kFreeMarker;
}

PlayerRecord DecodePlayer(std::span<const std::uint8_t> bytes) {
  return PlayerRecord::Decode(std::span<const std::uint8_t, kPlayerSize>(bytes.data(), kPlayerSize));
}

// The record of the first player with this name, and the record of the
// first other player with `otherName` (0 when none, or `otherName` empty).
Status FindPlayers(const gamefiles::FileSet& set, const std::string& name, const std::string& otherName,
                   std::size_t& record, std::string& stored, std::size_t& other) {
  // 0 means not found, which works because records count from 1.
  record = 0;
  other = 0;
  std::string key = NameKey(name), otherKey = otherName.empty() ? "" : NameKey(otherName);
  Status status = VisitRecords(set, "players.dat", kPlayerSize, [&](std::size_t n, std::span<const std::uint8_t> bytes) {
    // Only the name field is read from the raw bytes; the whole record is decoded just for the
    // match.
    std::string found = NameKey(std::string_view(reinterpret_cast<const char*>(bytes.data()) + PlayerRecord::kNameOffset,
                                                 PlayerRecord::kNameWidth));
    // The first match is taken before the clash test. When a rename only changes letter case both
    // keys are equal, so the player's own record lands here and is no clash, while a second record
    // with that key still is.
    if (record == 0 && found == key) {
      record = n;
      stored = DecodePlayer(bytes).PlayerName;
    } else if (other == 0 && !otherKey.empty() && found == otherKey) {
      other = n;
    }
  });
  if (status.ok() && record == 0) return NoSuchPlayer(name);
  return status;
}

// Changes record `number` of the taken players.dat as `change` says.
Status EditPlayer(gamefiles::FileSet& set, std::size_t number, const std::function<void(PlayerRecord&)>& change) {
  // `changed` is needed for the call but not used, as the callers commit either way.
  bool changed = false;
  return EditRecords(set, "players.dat", kPlayerSize, [&](std::size_t n, std::span<std::uint8_t> bytes, bool) {
    if (n != number) return false;
    auto record = std::span<std::uint8_t, kPlayerSize>(bytes.data(), kPlayerSize);
    PlayerRecord player = PlayerRecord::Decode(record);
    change(player);
    player.Encode(record);
    return true;
  }, changed);
}

// Puts `replacement` in every team slot that holds the player; `slots`
// grows by how many.
Status ReplaceTeamSlots(gamefiles::FileSet& set, const std::string& stored, const std::string& replacement,
                        int& slots) {
  bool changed = false;
  return EditRecords(set, "TEAMS.DAT", kTeamSize, [&](std::size_t, std::span<std::uint8_t> bytes, bool apply) {
    auto record = std::span<std::uint8_t, kTeamSize>(bytes.data(), kTeamSize);
    TeamRecord team = TeamRecord::Decode(record);
    int here = 0;
    for (std::string& slot : team.Members) {
      // The match is exact in letter case, unlike the one for notes: a slot "ANN" is left alone
      // for a player stored as "Ann".
      if (!HoldsMember(slot, stored)) continue;
      slot = replacement;
      ++here;
    }
    if (here == 0) return false;
    // Grows only on a call that applies the edit, so a call without it cannot count a slot twice.
    if (apply) slots += here;
    team.Encode(record);
    return true;
  }, changed);
}

// Runs `edit` over every note in use of the taken MESSAGES.DAT (as
// EditRecords runs its edits); a note it changes is stored again.
Status EditNotes(gamefiles::FileSet& set, const std::function<bool(MessageRecord&, bool apply)>& edit) {
  bool changed = false;
  return EditRecords(set, "MESSAGES.DAT", kNoteSize, [&](std::size_t, std::span<std::uint8_t> bytes, bool apply) {
    auto record = std::span<std::uint8_t, kNoteSize>(bytes.data(), kNoteSize);
    MessageRecord note = MessageRecord::Decode(record);
    // Free records do not reach `edit`, so an edit need not test for them.
    if (note.IsFree() || !edit(note, apply)) return false;
    note.Encode(record);
    return true;
  }, changed);
}

Status TakeFilesOrMissing(const std::vector<std::string>& names, const Patience& patience, gamefiles::FileSet& set) {
  Status status = TakeFiles(names, patience, set);
  // Taking can succeed while a file is absent; only players.dat is required here.
  if (status.ok() && !set.Exists("players.dat")) {
    return Status::Failed("players.dat", "No such file or directory");
  }
  return status;
}

}  // namespace

Status RenamePlayer(const std::string& name, const std::string& newName, const Patience& patience,
                    RenameResult& result) {
  result = RenameResult{};
  // Checked before a file is taken, as a longer name would not fit the field.
  if (newName.size() > PlayerRecord::kNameWidth) {
    return Status::Failed("", "a player's name holds at most 30 characters");
  }
  gamefiles::FileSet set;
  Status status = TakeFilesOrMissing({"players.dat", "TEAMS.DAT", "MESSAGES.DAT"}, patience, set);
  if (!status.ok()) return status;
  std::size_t other = 0;
  std::string stored;
  status = FindPlayers(set, name, newName, result.record, stored, other);
  if (!status.ok()) return status;
  if (other != 0) {
    return Status::Failed("", "there is already a player named \"" + ShownText(door::TrimRight(newName)) +
                                  "\" (record " + std::to_string(other) + ")");
  }
  // The blanks are trimmed for the result only; `stored` keeps the name as decoded and serves the
  // matching below, after the record itself has its new name.
  result.oldName = door::TrimRight(stored);
  result.newName = door::TrimRight(newName);
  status = EditPlayer(set, result.record, [&](PlayerRecord& player) { player.PlayerName = result.newName; });
  if (!status.ok()) return status;
  status = ReplaceTeamSlots(set, stored, result.newName, result.slots);
  if (!status.ok()) return status;
  status = EditNotes(set, [&](MessageRecord& note, bool apply) {
    bool here = false;
    // Recipient and sender are tested separately, so a note the player sent to themself changes in
    // both fields and counts once.
    if (NamesPlayer(note.Recipient, stored)) {
      note.Recipient = result.newName;
      here = true;
    }
    if (NamesPlayer(note.Sender, stored)) {
      note.Sender = result.newName;
      here = true;
    }
    if (!here) return false;
    if (apply) ++result.notes;
    return true;
  });
  if (!status.ok()) return status;
  return set.Commit();
}

Status ResetPlayer(const std::string& name, const Patience& patience, std::string& result) {
  gamefiles::FileSet set;
  Status status = TakeFilesOrMissing({"players.dat"}, patience, set);
  if (!status.ok()) return status;
  std::size_t record = 0, other = 0;
  std::string stored;
  // The empty second name turns off the search for a clash, so `other` stays 0.
  status = FindPlayers(set, name, "", record, stored, other);
  if (!status.ok()) return status;
  result = door::TrimRight(stored);
  status = EditPlayer(set, record, [](PlayerRecord& player) { restart::ResetInvestigation(player); });
  if (!status.ok()) return status;
  return set.Commit();
}

Status PlayAgainToday(const std::string& name, const std::string& today, const Patience& patience,
                      PlayAgainResult& result) {
  // The whole read and write is one attempt: on Busy everything, the open included, starts again,
  // and the result is cleared first so nothing carries over.
  return Patiently(patience, [&]() -> Status {
    result = PlayAgainResult{};
    gamefiles::RecordFile file;
    // The read and the write share one exclusive open, so no other holder of the lock can change
    // the record in between.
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
      // Set before the write, so it counts only when the returned status is Ok.
      result.changed = true;
      return file.Write(n, bytes);
    }
    return NoSuchPlayer(name);
  });
}

Status RemovePlayer(const std::string& name, bool removeNotes, const Patience& patience, RemoveResult& result) {
  result = RemoveResult{};
  gamefiles::FileSet set;
  Status status = TakeFilesOrMissing({"players.dat", "TEAMS.DAT", "MESSAGES.DAT"}, patience, set);
  if (!status.ok()) return status;
  std::size_t other = 0;
  std::string stored;
  status = FindPlayers(set, name, "", result.record, stored, other);
  if (!status.ok()) return status;
  result.name = door::TrimRight(stored);
  // Echoes the request, so it is true even when no note was addressed to the player.
  result.notesRemoved = removeNotes;
  // The reports count a slot holding this word as open and not as a member.
  status = ReplaceTeamSlots(set, stored, "OPEN", result.slotsOpened);
  if (!status.ok()) return status;
  // Notes to the player are counted always, freed (as nightly frees an old
  // note) only when asked.
  status = VisitRecords(set, "MESSAGES.DAT", kNoteSize, [&](std::size_t, std::span<const std::uint8_t> bytes) {
    auto note = MessageRecord::Decode(std::span<const std::uint8_t, kNoteSize>(bytes.data(), kNoteSize));
    // Counting comes before the freeing below, because AddressedTo passes over free notes and a
    // later count would give 0.
    if (AddressedTo(note, stored)) ++result.notesToThem;
  });
  if (status.ok() && removeNotes) {
    status = EditNotes(set, [&](MessageRecord& note, bool) {
      // Notes the player sent to others stay, as only the recipient is tested.
      if (!AddressedTo(note, stored)) return false;
      FreeNote(note);
      return true;
    });
  }
  // The number from FindPlayers still holds, as no step above adds or drops a player record.
  if (status.ok()) status = DropRecord(set, "players.dat", kPlayerSize, result.record);
  if (!status.ok()) return status;
  return set.Commit();
}

}  // namespace admin
