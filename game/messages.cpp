// Three-line notes between players, kept in MESSAGES.DAT: showing the
// caller's notes, and writing a new one.
//
// Reading holds the file under a shared lock for as long as the notes are on
// the screen, pauses included, so a writer on another node waits (through
// the retry prompt) until the reader is done. Writing holds it exclusively
// from the search for a free record to the write, so two writers never claim
// the same record.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "game/message_files.h"
#include "game/message_text.h"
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

void EndOfScreen(Visit& v) {
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
}

std::string WhiteOnBlue(const Visit& v) { return v.c().bgBlue + v.c().white; }

// Whether a live note's Recipient field names the caller (`upperName`,
// upper-cased) or everyone; a free record names nobody. Looks at the raw
// field, so that a full file of notes for others costs no decoding.
bool AddressedTo(std::span<const std::uint8_t> recipient, const std::string& upperName) {
  std::string_view field(reinterpret_cast<const char*>(recipient.data()), recipient.size());
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  // Most notes are for somebody else: their first letter already says so.
  char first = upper(field[0]);
  bool mayBeCaller = upperName.empty() || first == upperName[0];
  if (first != 'A' && !mayBeCaller) return false;
  if (field == gamefiles::kFreeMarker) return false;
  while (!field.empty() && (field.back() == ' ' || field.back() == '\0')) field.remove_suffix(1);
  auto names = [&field, &upper](std::string_view wanted) {
    if (field.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < field.size(); ++i) {
      if (upper(field[i]) != wanted[i]) return false;
    }
    return true;
  };
  return names(upperName) || names("ALL");
}

Status ReadNote(const RecordFile& file, std::size_t n, MessageRecord& note) {
  std::vector<std::uint8_t> bytes;
  bool found = false;
  Status status = file.Read(n, bytes, found);
  if (status.ok()) note = MessageRecord::Decode(std::span<const std::uint8_t, MessageRecord::kSize>(bytes));
  return status;
}

void ShowNote(Visit& v, const MessageRecord& note) {
  const door::ColourCodes& c = v.c();
  v.door.PrintLine(c.magenta + "You have a message...");
  v.door.NewLines(1);
  v.door.PrintLine(c.white + "Days on system: " + c.yellow + door::NumberText(note.DaysOnSystem));
  v.door.PrintLine(c.white + "            TO: " + c.yellow + note.Recipient);
  v.door.NewLines(1);
  v.door.PrintLine(c.green + note.TextLine1);
  v.door.PrintLine(c.green + note.TextLine2);
  v.door.PrintLine(c.green + note.TextLine3);
  v.door.NewLines(1);
  v.door.PrintLine(c.white + "FROM: " + c.yellow + note.Sender);
  EndOfScreen(v);
}

// The stored names of every player, in record order.
Status ReadPlayerNames(RecordFile& file, std::vector<std::string>& names) {
  names.clear();
  bool present = false;
  Status status = OpenRecordsIfPresent(kPlayerFile, PlayerRecord::kSize, Sharing::SharedRead, file,
                                       present);
  if (!status.ok() || !present) return status;
  std::vector<std::uint8_t> bytes;
  for (std::size_t n = 1; n <= file.Count(); ++n) {
    bool found = false;
    status = file.Read(n, bytes, found);
    if (!status.ok()) return status;
    if (!found) break;
    names.push_back(
        PlayerRecord::Decode(std::span<const std::uint8_t, PlayerRecord::kSize>(bytes)).PlayerName);
  }
  return Status::Ok();
}

bool IsPlayerName(const std::vector<std::string>& names, const std::string& answer) {
  std::string wanted = door::Upper(answer);
  for (const std::string& name : names) {
    if (door::Upper(gamefiles::Trimmed(name)) == wanted) return true;
  }
  return false;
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
  std::size_t slot = file.Count() + 1;
  for (std::size_t n = 1; n <= file.Count(); ++n) {
    MessageRecord stored;
    status = ReadNote(file, n, stored);
    if (!status.ok()) return status;
    if (stored.IsFree()) {
      slot = n;
      break;
    }
  }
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
  {
    RecordFile file;
    bool present = false;
    WithRetry(v, [&] {
      return OpenRecordsIfPresent(kMessageFile, MessageRecord::kSize, Sharing::SharedRead, file,
                                  present);
    });
    if (present) {
      const std::string upperName = door::Upper(v.door.CallerName());
      gamefiles::RecordScanner scanner(file, 512);  // 150 kB to one read
      std::span<const std::uint8_t> bytes;
      while (scanner.Next(bytes)) {
        if (!AddressedTo(bytes.subspan(MessageRecord::kRecipientOffset, MessageRecord::kRecipientWidth),
                         upperName)) {
          continue;
        }
        ShowNote(v, MessageRecord::Decode(std::span<const std::uint8_t, MessageRecord::kSize>(bytes)));
      }
      // A read that failed under the shared lock is no busy file: it ends the visit.
      if (!scanner.status().ok()) FileRetryHandler(v, scanner.status());
    }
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

  std::string addressee;
  {
    // Read into names of their own: the caller's record stays as it is.
    RecordFile players;
    std::vector<std::string> names;
    WithRetry(v, [&] { return ReadPlayerNames(players, names); });
    for (const std::string& name : names) v.door.PrintLine(c.yellow + name);
    v.door.NewLines(1);
    v.door.PrintLine(c.magenta + "You may enter up to three lines of 78 charcters each.");
    v.door.NewLines(1);
    std::string answer = v.door.InputLine(c.yellow + "Enter {" + c.cyan + "Player NAME" + c.yellow +
                                              "} OR {" + c.cyan + "ALL" + c.yellow + "} OR " +
                                              c.cyan + "ENTER/RETURN ",
                                          WhiteOnBlue(v), kNameField);
    if (answer.empty()) return;
    if (HasControlCharacters(answer)) {
      players.Close();
      RefuseControlCharacters(v);
      return;
    }
    if (door::Upper(answer) != "ALL" && !IsPlayerName(names, answer)) {
      v.door.NewLines(1);
      players.Close();
      v.door.PrintLine(c.magenta + "I can't find that Player in the mansion anywhere?");
      EndOfScreen(v);
      return;
    }
    players.Close();
    addressee = door::ProperName(answer);  // "ALL" in any case becomes "All"
  }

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
