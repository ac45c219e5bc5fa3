/*
 * Frees notes in place by marking their records, without removing any record. DeleteNote and
 * DeleteNotesOf only choose the notes; FreeNotes takes the file, edits the matching records and
 * commits them together. The count of freed notes holds good only when the status is Ok, since it
 * grows before the commit.
 */
#include "admin/note_actions.h"

#include <span>
#include <vector>

#include "admin/file_edits.h"
#include "door/text.h"
#include "gamefiles/records.h"

namespace admin {

namespace {

using gamefiles::FileSet;
using gamefiles::MessageRecord;
using gamefiles::Status;

constexpr std::size_t kNoteSize = MessageRecord::kSize;

// Frees every note for which `wanted` holds, in one commit.
Status FreeNotes(const Patience& patience, const std::function<bool(std::size_t, const MessageRecord&)>& wanted,
                 int& freed) {
  freed = 0;
  FileSet set;
  Status status = TakeFiles({"MESSAGES.DAT"}, patience, set);
  if (!status.ok()) return status;
  bool changed = false;
  status = EditRecords(set, "MESSAGES.DAT", kNoteSize, [&](std::size_t n, std::span<std::uint8_t> bytes, bool apply) {
    auto record = std::span<std::uint8_t, kNoteSize>(bytes.data(), kNoteSize);
    MessageRecord note = MessageRecord::Decode(record);
    if (note.IsFree() || !wanted(n, note)) return false;
    note.DaysOnSystem = 0;
    note.Recipient = gamefiles::kFreeMarker;
    note.Encode(record);
    // Counted only when the edit is applied, so a call without `apply` adds nothing.
    if (apply) ++freed;
    return true;
  }, changed);
  // With no match there is nothing to commit, and the status is Ok with `freed` at 0.
  if (!status.ok() || !changed) return status;
  return set.Commit();
}

}  // namespace

Status DeleteNote(std::size_t number, const Patience& patience) {
  int freed = 0;
  Status status = FreeNotes(patience, [&](std::size_t n, const MessageRecord&) { return n == number; }, freed);
  // A free record or a number past the end frees nothing, which is a failure here but not in
  // DeleteNotesOf.
  if (status.ok() && freed == 0) {
    return Status::Failed("", "no note in record " + std::to_string(number) + " of MESSAGES.DAT");
  }
  return status;
}

Status DeleteNotesOf(NoteSide side, const std::string& name, const Patience& patience, int& freed) {
  const std::string key = door::Upper(door::TrimRight(name));
  return FreeNotes(patience, [&](std::size_t, const MessageRecord& note) {
    return door::Upper(door::TrimRight(side == NoteSide::To ? note.Recipient : note.Sender)) == key;
  }, freed);
}

}  // namespace admin
