// Three-line notes between players, kept in MESSAGES.DAT: showing the
// caller's notes, and writing a new one.
//
// No file is held while the caller reads or types. The notes are read in
// batches under a shared lock and shown after it has gone, so a writer on
// another node (or the nightly run) is never kept waiting by a reader's
// pauses. The list of players is read the same way, and the addressee is
// looked up afresh after it has been typed. Writing holds the file
// exclusively from the search for a free record to the write, with no wait
// in between, so two writers never claim the same record.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "game/message_files.h"
#include "game/message_text.h"
#include "game/player_file.h"
#include "game/player_name.h"
#include "game/record_batches.h"
#include "gamefiles/record_file.h"
#include "gamefiles/records.h"

namespace game {
namespace {

using gamefiles::MessageRecord;
using gamefiles::PlayerRecord;
using gamefiles::RecordFile;
using gamefiles::Sharing;
using gamefiles::Status;

constexpr const char* kMessageFile = "MESSAGES.DAT";
constexpr const char* kPlayerFile = "PLAYERS.DAT";
constexpr int kNameField = 30;
constexpr int kLineField = 78;
// Notes taken from one pass over the file: each may wait at its pause, and
// the file is not held meanwhile.
constexpr std::size_t kNotesPerPass = 32;
constexpr std::size_t kNoteRecordsPerRead = 512;  // 150 kB to one read

void EndOfScreen(Visit& v) {
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
}

std::string WhiteOnBlue(const Visit& v) { return v.c().bgBlue + v.c().white; }

// Whether a live note's Recipient field names the caller (`key`, as NameKey
// makes it) or everyone; a free record names nobody. Looks at the raw field,
// so that a full file of notes for others costs no decoding.
bool AddressedTo(std::span<const std::uint8_t> recipient, const std::string& key) {
  if (!FieldHasKey(recipient, key) && !FieldHasKey(recipient, "ALL")) return false;
  std::string_view field(reinterpret_cast<const char*>(recipient.data()), recipient.size());
  return field != gamefiles::kFreeMarker;
}

// A free record's Recipient is exactly the free marker.
bool IsFreeRecipient(std::span<const std::uint8_t> recipient) {
  std::string_view field(reinterpret_cast<const char*>(recipient.data()), recipient.size());
  return field == gamefiles::kFreeMarker;
}

// A note's stored fields go out without control characters: an old record
// may hold some, and they would reach the reader's terminal as commands.
void ShowNote(Visit& v, const MessageRecord& note) {
  const door::ColourCodes& c = v.c();
  auto shown = [](const std::string& field) { return door::WithoutControls(field); };
  v.door.PrintLine(c.magenta + "You have a message...");
  v.door.NewLines(1);
  v.door.PrintLine(c.white + "Days on system: " + c.yellow + door::NumberText(note.DaysOnSystem));
  v.door.PrintLine(c.white + "            TO: " + c.yellow + shown(note.Recipient));
  v.door.NewLines(1);
  v.door.PrintLine(c.green + shown(note.TextLine1));
  v.door.PrintLine(c.green + shown(note.TextLine2));
  v.door.PrintLine(c.green + shown(note.TextLine3));
  v.door.NewLines(1);
  v.door.PrintLine(c.white + "FROM: " + c.yellow + shown(note.Sender));
  EndOfScreen(v);
}

// Whether a player of that name exists, as the file stands now; `stored`
// gets the name as the player's record holds it. The answer is taken as
// typed: a record's name has no trailing blanks and at most 30 characters,
// so an answer with a trailing blank, or a longer one, names nobody.
bool IsPlayerName(Visit& v, const std::string& answer, std::string& stored) {
  bool found = false;
  if (answer.empty() || answer.back() == ' ' || answer.size() > kNameWidth) return false;
  WithRetry(v, [&] {
    found = false;
    RecordFile players;
    bool present = false;
    Status status = OpenRecordsIfPresent(kPlayerFile, PlayerRecord::kSize, Sharing::SharedRead,
                                         players, present);
    if (!status.ok() || !present) return status;
    PlayerRecord other;  // never the caller's own record
    Status result = FindPlayerRecord(players, answer, other, found);
    if (found) stored = gamefiles::Trimmed(other.PlayerName);
    return result;
  });
  return found;
}

// Refusal of a text that would carry control codes to other callers.
void RefuseControlCharacters(Visit& v) {
  v.door.NewLines(1);
  v.door.PrintLine(v.c().magenta + "Sorry, a message can't carry control characters. Nothing was sent.");
  EndOfScreen(v);
}

// Stores the note in the first free record, else after the last one.
// `full` when the file already holds the most records it may.
Status StoreNote(const MessageRecord& note, bool& full) {
  full = false;
  RecordFile file;
  Status status = RecordFile::Open(kMessageFile, MessageRecord::kSize, Sharing::Exclusive, true, file);
  if (!status.ok()) return status;
  // Every other node waits while this runs: the records are read many to
  // a read and looked at in place.
  std::size_t slot = file.Count() + 1;
  gamefiles::RecordScanner scanner(file, kNoteRecordsPerRead);
  std::span<const std::uint8_t> stored;
  while (scanner.Next(stored)) {
    if (IsFreeRecipient(stored.subspan(MessageRecord::kRecipientOffset, MessageRecord::kRecipientWidth))) {
      slot = scanner.number();
      break;
    }
  }
  if (!scanner.status().ok()) return scanner.status();
  if (slot > MessageRecord::kMaxRecords) {
    full = true;
    return Status::Ok();
  }
  std::vector<std::uint8_t> bytes(MessageRecord::kSize);
  note.Encode(std::span<std::uint8_t, MessageRecord::kSize>(bytes));
  status = file.Write(slot, bytes);
  file.Close();
  return status;
}

}  // namespace

void CheckMessages(Visit& v) {
  const door::ColourCodes& c = v.c();
  v.door.NewLines(1);
  v.door.PrintLine(c.yellow + "Checking for messages.....");
  v.door.NewLines(1);
  const std::string key = NameKey(v.door.CallerName());
  RecordBatches notes(kMessageFile, MessageRecord::kSize, kNoteRecordsPerRead);
  {
    door::ListOutput list(v.door);
    ShowInBatches<MessageRecord>(
        v, notes, kNotesPerPass,
        [&key](std::size_t, std::span<const std::uint8_t> bytes) -> std::optional<MessageRecord> {
          if (!AddressedTo(bytes.subspan(MessageRecord::kRecipientOffset, MessageRecord::kRecipientWidth),
                           key)) {
            return std::nullopt;
          }
          return MessageRecord::Decode(std::span<const std::uint8_t, MessageRecord::kSize>(bytes));
        },
        [] {}, [&v](const MessageRecord& note) { ShowNote(v, note); });
  }
  v.door.NewLines(1);
  v.door.PrintLine(c.yellow + "End of messages......");
  EndOfScreen(v);
}

void LeaveMessage(Visit& v) {
  const door::ColourCodes& c = v.c();
  v.door.ClearScreen();
  v.door.PrintLine(c.white + "Other Players");
  v.door.PrintLine(c.cyan + "-------------");
  ListPlayerNames(v, [] {});
  v.door.NewLines(1);
  v.door.PrintLine(c.magenta + "You may enter up to three lines of 78 charcters each.");
  v.door.NewLines(1);
  std::string answer = v.door.InputLine(c.yellow + "Enter {" + c.cyan + "Player NAME" + c.yellow +
                                            "} OR {" + c.cyan + "ALL" + c.yellow + "} OR " + c.cyan +
                                            "ENTER/RETURN ",
                                        WhiteOnBlue(v), kNameField);
  if (answer.empty()) return;
  if (HasControlCharacters(answer)) {
    RefuseControlCharacters(v);
    return;
  }
  std::string stored;
  if (door::Upper(answer) != "ALL" && !IsPlayerName(v, answer, stored)) {
    v.door.NewLines(1);
    v.door.PrintLine(c.magenta + "I can't find that Player in the mansion anywhere?");
    EndOfScreen(v);
    return;
  }
  // "ALL" in any case becomes "All". A board's caller (Jane Doe@DOVE) is
  // named as the record holds the name, since ProperName would lower the
  // board's tag.
  const bool boardsCaller = stored.find('@') != std::string::npos;
  const std::string addressee = boardsCaller ? stored : door::ProperName(answer);

  v.door.NewLines(1);
  v.door.PrintLine(c.white + "TO: " + c.yellow + addressee);
  v.door.NewLines(1);
  std::array<std::string, 3> lines;
  for (std::string& line : lines) {
    line = v.door.InputLine("", WhiteOnBlue(v), kLineField);
    if (HasControlCharacters(line)) {
      RefuseControlCharacters(v);
      return;
    }
  }
  v.door.NewLines(1);
  v.door.PrintLine(c.white + "FROM: " + c.yellow + v.door.CallerName());
  v.door.NewLines(1);
  std::string key = v.door.AskKey("Send this message? {Y/N}", "YN");
  v.door.NewLines(1);
  if (key != "Y") return;

  MessageRecord note;
  note.DaysOnSystem = 1;
  note.Recipient = addressee;
  note.TextLine1 = lines[0];
  note.TextLine2 = lines[1];
  note.TextLine3 = lines[2];
  note.Sender = v.door.CallerName();
  bool full = false;
  WithRetry(v, [&] { return StoreNote(note, full); });
  if (full) {
    v.door.NewLines(1);
    v.door.PrintLine(c.magenta + "Sorry, there is no room for more messages. Nothing was sent.");
    EndOfScreen(v);
  }
}

}  // namespace game
