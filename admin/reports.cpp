/*
 * Writes the players, teams, notes and standing mystery as aligned text or as JSON. ReadTeamIndex
 * first gathers the teams, so that a player's entry can name the teams whose slots hold that
 * player; PrintNotes alone does without it. Player and note lists are written from inside the
 * scan, one record at a time, while the single player, the teams and the mystery are read in full
 * before the first output. Names and other free text go through ShownText, ShownColumn or
 * JsonString on their way out.
 */
#include "admin/reports.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "admin/display_text.h"
#include "admin/game_state.h"
#include "door/text.h"
#include "gamefiles/game_directory.h"
#include "gamefiles/line_file.h"

namespace admin {

namespace {

using gamefiles::Status;

// A team as the lists show it: record number, name and members.
struct TeamBrief {
  std::size_t record = 0;
  std::string name;
  std::vector<std::string> members;  // without trailing blanks, "OPEN" left out
  // Counts the slots that read OPEN; every other slot adds an entry to `members`.
  int open = 0;
};

// The teams that hold players (placeholders and records without a team left
// out), and for each member name the teams whose slots hold it.
struct TeamIndex {
  std::vector<TeamBrief> teams;
  // Positions and not pointers, because `teams` grows while the map is filled and may move its
  // elements.
  std::unordered_map<std::string, std::vector<std::size_t>> byMember;  // index into teams

  // Matches letter case exactly, as HoldsMember does. The pointers lead into `teams`, so they last
  // only while the index lives unchanged; a player in no team gets an empty list.
  std::vector<const TeamBrief*> Of(const std::string& playerName) const {
    std::vector<const TeamBrief*> found;
    auto it = byMember.find(door::TrimRight(playerName));
    if (it == byMember.end()) return found;
    for (std::size_t i : it->second) found.push_back(&teams[i]);
    return found;
  }
};

Status ReadTeamIndex(const Patience& patience, TeamIndex& index) {
  std::vector<StoredTeam> stored;
  // ReadTeams makes a single attempt, so the waiting is done here, and each new attempt clears
  // `stored`.
  Status status = Patiently(patience, [&] { return ReadTeams(stored); });
  if (!status.ok()) return status;
  for (const StoredTeam& t : stored) {
    // The game lists only records that hold a team.
    if (t.team.TeamId == 0 || t.team.IsPlaceholder()) continue;
    TeamBrief brief{t.record, door::TrimRight(t.team.TeamName), {}, 0};
    for (const std::string& slot : t.team.Members) {
      std::string member = door::TrimRight(slot);
      if (member == "OPEN") {
        ++brief.open;
        continue;
      }
      brief.members.push_back(member);
    }
    // The place the brief will take once it is pushed below; the push comes last because it moves
    // the members away.
    std::size_t at = index.teams.size();
    for (const std::string& member : brief.members) {
      std::vector<std::size_t>& in = index.byMember[member];
      // Guards against a name that fills two slots of one team. Places only grow, so looking at
      // the last entry is enough: for the third team the first slot adds 2, the second finds 2 at
      // the back and adds nothing.
      if (in.empty() || in.back() != at) in.push_back(at);
    }
    index.teams.push_back(std::move(brief));
  }
  return Status::Ok();
}

int MarkCount(const gamefiles::PlayerRecord& player) {
  int marks = 0;
  for (std::size_t item = 1; item <= 22; ++item) marks += Marked(player, item) ? 1 : 0;
  return marks;
}

bool HasBloodRoom(const gamefiles::PlayerRecord& player) {
  // One coordinate is enough: a note with only the vertical filled in still counts as a blood
  // room.
  return !door::TrimRight(player.BloodVertical).empty() || !door::TrimRight(player.BloodHorizontal).empty();
}

std::string Coordinates(const std::string& vertical, const std::string& horizontal) {
  return "(" + vertical + ", " + horizontal + ")";
}

bool PlayedToday(const gamefiles::PlayerRecord& player, const std::string& today) {
  // Compares text and not dates, so `today` must be written the way the record stores it, such as
  // 03-09-1995. `today` itself is not trimmed.
  return door::Upper(door::TrimRight(player.LastPlayDate)) == door::Upper(today);
}

std::string Padded(std::string text, std::size_t width) {
  // Longer text is kept whole and pushes the rest of its row to the right.
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::string VisitText(const gamefiles::PlayerRecord& p, const std::string& today) {
  std::string date = door::TrimRight(p.LastPlayDate);
  // A blank date reads as never; the word today follows only when the date matches.
  return date.empty() ? "never" : ShownText(date) + (PlayedToday(p, today) ? " today" : "");
}

std::string PositionText(const gamefiles::PlayerRecord& p) {
  std::string room = RoomAt(p.Vertical, p.Horizontal);
  std::string where = Coordinates(std::to_string(p.Vertical), std::to_string(p.Horizontal));
  // Coordinates outside 1 to 10 have no room: vertical 0 and horizontal 4 print as (0, 4) alone.
  return room.empty() ? where : where + " " + room;
}

std::string BloodText(const gamefiles::PlayerRecord& p) {
  return HasBloodRoom(p) ? Coordinates(ShownText(door::TrimRight(p.BloodVertical)),
                                       ShownText(door::TrimRight(p.BloodHorizontal)))
                         : "-";
}

std::string TeamsText(const std::vector<const TeamBrief*>& in) {
  if (in.empty()) return "-";
  std::string text;
  for (std::size_t i = 0; i < in.size(); ++i) {
    text += (i ? ", " : "") + std::to_string(in[i]->record) + " " + ShownText(in[i]->name);
  }
  return text;
}

std::string JsonTeams(const std::vector<const TeamBrief*>& in) {
  std::string text = "[";
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The std::string is needed because two character pointers cannot be added.
    text += (i ? ", " : "") + std::string("{\"record\": ") + std::to_string(in[i]->record) +
            ", \"name\": " + JsonString(in[i]->name) + "}";
  }
  return text + "]";
}

// Lets an unreadable date or a cell outside the mansion appear as null and not as an empty string.
std::string JsonOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// One player's fields as JSON members, each line indented by `indent`.
void PlayerJsonFields(std::ostream& out, const StoredPlayer& stored, const TeamIndex& teams, const std::string& today,
                      const std::string& indent) {
  const gamefiles::PlayerRecord& p = stored.player;
  out << indent << "\"record\": " << stored.record << ",\n";
  out << indent << "\"name\": " << JsonString(door::TrimRight(p.PlayerName)) << ",\n";
  // A date not in the stored form becomes null here, though playedToday still compares the raw
  // text.
  out << indent << "\"lastVisit\": " << JsonOrNull(IsoDate(p.LastPlayDate)) << ",\n";
  out << indent << "\"playedToday\": " << (PlayedToday(p, today) ? "true" : "false") << ",\n";
  out << indent << "\"vertical\": " << p.Vertical << ",\n";
  out << indent << "\"horizontal\": " << p.Horizontal << ",\n";
  out << indent << "\"room\": " << JsonOrNull(RoomAt(p.Vertical, p.Horizontal)) << ",\n";
  out << indent << "\"lastMove\": " << JsonString(door::TrimRight(p.LastMove)) << ",\n";
  out << indent << "\"notebook\": " << JsonString(door::TrimRight(p.Notebook)) << ",\n";
  out << indent << "\"marked\": [";
  // Unmarked items are skipped, so the item number cannot tell whether a comma is due.
  bool first = true;
  for (std::size_t item = 1; item <= 22; ++item) {
    if (!Marked(p, item)) continue;
    out << (first ? "" : ", ") << JsonString(ItemName(item));
    first = false;
  }
  out << "],\n";
  if (HasBloodRoom(p)) {
    out << indent << "\"bloodRoom\": {\"vertical\": " << JsonString(door::TrimRight(p.BloodVertical))
        << ", \"horizontal\": " << JsonString(door::TrimRight(p.BloodHorizontal)) << "},\n";
  } else {
    out << indent << "\"bloodRoom\": null,\n";
  }
  // Ends with no comma or newline, because PrintPlayer adds another member after it and
  // PrintPlayers closes the object.
  out << indent << "\"teams\": " << JsonTeams(teams.Of(p.PlayerName));
}

// A note is waiting for a player when its recipient, without trailing
// blanks, is the name in any letter case.
// A record's number right-aligned in `width` columns (wider numbers as
// they are).
std::string RecordColumn(std::size_t record, std::size_t width) {
  // Record 42 in 4 columns gets two blanks in front.
  std::string number = std::to_string(record);
  return std::string(number.size() < width ? width - number.size() : 0, ' ') + number;
}

// How a list of `count` things ends: the JSON array and object closed, or
// the text's count line ("3 notes.", `none` for an empty list).
void EndList(std::ostream& out, Form form, std::size_t count, const char* thing, const char* none) {
  if (form == Form::Json) {
    // After an empty list the bracket closes on the opening line; otherwise the last element has
    // left its line unfinished and a newline comes first.
    out << (count == 0 ? "]\n}\n" : "\n  ]\n}\n");
  } else if (count == 0) {
    out << none;
  } else {
    out << count << " " << thing << (count == 1 ? ".\n" : "s.\n");
  }
}

}  // namespace

Status PrintPlayers(std::ostream& out, Form form, const std::string& today, const Patience& patience) {
  TeamIndex teams;
  // Read before the first output, as each row needs the teams and a failure here then prints
  // nothing.
  Status status = ReadTeamIndex(patience, teams);
  if (!status.ok()) return status;
  std::size_t count = 0;
  if (form == Form::Json) out << "{\n  \"players\": [";
  // Each player is written while the file is still being read, so the players are not held in
  // memory together.
  status = ScanPlayers(patience, [&](const StoredPlayer& stored) {
    const gamefiles::PlayerRecord& p = stored.player;
    if (form == Form::Json) {
      out << (count ? ",\n" : "\n") << "    {\n";
      PlayerJsonFields(out, stored, teams, today, "      ");
      out << "\n    }";
    } else {
      // The heading waits for the first player, so an empty file prints only the line from
      // EndList.
      if (count == 0) {
        out << "   # Name                           Last visit       Position                 Marks Blood room Teams\n";
      }
      out << RecordColumn(stored.record, 4) << " " << ShownColumn(door::TrimRight(p.PlayerName), 30) << " " << Padded(VisitText(p, today), 16) << " "
          << Padded(PositionText(p), 24) << " " << Padded(std::to_string(MarkCount(p)) + "/22", 5) << " "
          << Padded(BloodText(p), 10) << " " << TeamsText(teams.Of(p.PlayerName)) << "\n";
    }
    ++count;
  });
  if (!status.ok()) return status;
  EndList(out, form, count, "player", "No players yet.\n");
  return Status::Ok();
}

Status PrintPlayer(std::ostream& out, Form form, const std::string& name, const std::string& today,
                   const Patience& patience) {
  TeamIndex teams;
  Status status = ReadTeamIndex(patience, teams);
  if (!status.ok()) return status;
  StoredPlayer found;
  const std::string key = NameKey(name);
  status = ScanPlayers(patience, [&](const StoredPlayer& stored) {
    // The visitor cannot stop the scan, so the rest of the file is read, and record 0, which no
    // stored player has, marks the search as open. The player is copied because ScanPlayers reuses
    // its object.
    if (found.record == 0 && NameKey(stored.player.PlayerName) == key) found = stored;
  });
  if (!status.ok()) return status;
  if (found.record == 0) return Status::Failed("", "no player named \"" + ShownText(name) + "\" in players.dat");
  // Only the sender and record of each note waiting are kept.
  struct Waiting {
    std::size_t record;
    std::string from;
  };
  std::vector<Waiting> waiting;
  status = ScanNotes(patience, [&](const StoredNote& n) {
    if (NamesPlayer(n.note.Recipient, found.player.PlayerName)) waiting.push_back({n.record, door::TrimRight(n.note.Sender)});
  });
  if (!status.ok()) return status;

  const gamefiles::PlayerRecord& p = found.player;
  if (form == Form::Json) {
    out << "{\n";
    PlayerJsonFields(out, found, teams, today, "  ");
    out << ",\n  \"notesWaiting\": [";
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      out << (i ? ", " : "") << "{\"record\": " << waiting[i].record << ", \"from\": " << JsonString(waiting[i].from)
          << "}";
    }
    out << "]\n}\n";
    return Status::Ok();
  }
  out << "Player " << found.record << ": " << ShownText(door::TrimRight(p.PlayerName)) << "\n";
  out << "Last visit: " << VisitText(p, today) << "\n";
  out << "Position:   " << PositionText(p) << ", last move " << ShownText(door::TrimRight(p.LastMove)) << "\n";
  out << "Blood room: " << BloodText(p) << "\n";
  out << "Teams:      " << TeamsText(teams.Of(p.PlayerName)) << "\n";
  out << "Notebook:   " << MarkCount(p) << " of 22 marked\n";
  for (std::size_t row = 1; row <= 11; ++row) {
    // Each row pairs a weapon with the suspect 11 items on: row 3 shows items 3 and 14.
    out << "  [" << (Marked(p, row) ? "X" : " ") << "] " << Padded(std::string(ItemName(row)), 24) << "  ["
        << (Marked(p, row + 11) ? "X" : " ") << "] " << ItemName(row + 11) << "\n";
  }
  out << "Notes waiting: " << waiting.size();
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    // The first note opens the bracket and the last closes it, as in 2 (record 4 from Ann, record
    // 9 from Bob); with none, only the 0 is printed.
    out << (i ? ", " : " (") << "record " << waiting[i].record << " from " << ShownText(waiting[i].from)
        << (i + 1 == waiting.size() ? ")" : "");
  }
  out << "\n";
  return Status::Ok();
}

namespace {

// One team as a JSON object, the same in the team list and the mystery.
void WriteTeamJson(std::ostream& out, const TeamBrief& t) {
  out << "{\"record\": " << t.record << ", \"name\": " << JsonString(t.name) << ", \"members\": [";
  for (std::size_t m = 0; m < t.members.size(); ++m) out << (m ? ", " : "") << JsonString(t.members[m]);
  out << "], \"openSlots\": " << t.open << "}";
}

}  // namespace

Status PrintTeams(std::ostream& out, Form form, const Patience& patience) {
  TeamIndex index;
  // The whole index is built before any output, so a failure prints nothing.
  Status status = ReadTeamIndex(patience, index);
  if (!status.ok()) return status;
  if (form == Form::Json) {
    out << "{\n  \"teams\": [";
    for (std::size_t i = 0; i < index.teams.size(); ++i) {
      out << (i ? ",\n" : "\n") << "    ";
      WriteTeamJson(out, index.teams[i]);
    }
  } else {
    if (!index.teams.empty()) out << "   # Team                                               Open Members\n";
    for (const TeamBrief& t : index.teams) {
      out << RecordColumn(t.record, 4) << " " << ShownColumn(t.name, 50) << " " << t.open << "    ";
      for (std::size_t m = 0; m < t.members.size(); ++m) out << (m ? ", " : "") << ShownText(t.members[m]);
      // A dash stands in when the team has only open slots.
      out << (t.members.empty() ? "-\n" : "\n");
    }
  }
  EndList(out, form, index.teams.size(), "team", "No teams.\n");
  return Status::Ok();
}

Status PrintNotes(std::ostream& out, Form form, const Patience& patience) {
  std::size_t count = 0;
  // The opening is written before the scan, which for a missing file visits nothing, so EndList
  // can close an empty list.
  if (form == Form::Json) out << "{\n  \"notes\": [";
  Status status = ScanNotes(patience, [&](const StoredNote& stored) {
    const gamefiles::MessageRecord& n = stored.note;
    if (form == Form::Json) {
      out << (count ? ",\n" : "\n") << "    {\"record\": " << stored.record
          << ", \"to\": " << JsonString(door::TrimRight(n.Recipient))
          << ", \"from\": " << JsonString(door::TrimRight(n.Sender)) << ", \"daysOnSystem\": " << n.DaysOnSystem
          << ", \"firstLine\": " << JsonString(door::TrimRight(n.TextLine1)) << "}";
    } else {
      if (count == 0) {
        out << "    # To                             From                           Days First line\n";
      }
      out << RecordColumn(stored.record, 5) << " "
          << ShownColumn(door::TrimRight(n.Recipient), 30) << " " << ShownColumn(door::TrimRight(n.Sender), 30) << " "
          << Padded(std::to_string(n.DaysOnSystem), 4) << " " << ShownText(door::TrimRight(n.TextLine1)) << "\n";
    }
    ++count;
  });
  if (!status.ok()) return status;
  EndList(out, form, count, "note", "No notes.\n");
  return Status::Ok();
}

Status PrintMystery(std::ostream& out, Form form, bool solution, const Patience& patience) {
  std::vector<std::string> day, lastWinner, fame, answer;
  TeamIndex teams;
  // Each file is read only if the ones before it succeeded, and nothing is printed until all are
  // in. Later lines use day[0] and answer[0] to answer[2], so an Ok from ReadItems must mean that
  // the 1 or 3 items asked for are there.
  Status status = Patiently(patience, [&] { return gamefiles::ReadItems("count.dat", 1, day); });
  if (status.ok()) status = Patiently(patience, [&] { return gamefiles::ReadAllItems("lastwin.dat", lastWinner); });
  if (status.ok()) status = Patiently(patience, [&] { return gamefiles::ReadAllItems("fame.dat", fame); });
  if (status.ok()) status = ReadTeamIndex(patience, teams);
  // The answer file is read only when the solution is asked for.
  if (status.ok() && solution) status = Patiently(patience, [&] { return gamefiles::ReadItems("accuse.dat", 3, answer); });
  if (!status.ok()) return status;

  const std::string dayText = door::TrimRight(day[0]);
  if (form == Form::Json) {
    std::string_view digits = dayText;
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    // The day is written as a bare number when one to five digits are left after the leading
    // blanks, and otherwise as a string: "  12" gives 12, while 123456 is quoted.
    bool number = !digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string_view::npos;
    out << "{\n  \"directory\": " << JsonString(gamefiles::WorkingDirectory()) << ",\n";
    out << "  \"day\": " << (number ? std::string(digits) : JsonString(dayText)) << ",\n";
    out << "  \"lastWinner\": " << (lastWinner.empty() ? "null" : JsonString(lastWinner[0])) << ",\n";
    out << "  \"teams\": [";
    for (std::size_t i = 0; i < teams.teams.size(); ++i) {
      out << (i ? ", " : "");
      WriteTeamJson(out, teams.teams[i]);
    }
    out << "],\n  \"hallOfFame\": [";
    for (std::size_t i = 0; i < fame.size(); ++i) out << (i ? ", " : "") << JsonString(fame[i]);
    out << "]";
    if (solution) {
      // The comma comes with the solution, so without it the object has no comma left hanging at
      // the end.
      out << ",\n  \"solution\": {\"weapon\": " << JsonString(answer[0]) << ", \"murderer\": " << JsonString(answer[1])
          << ", \"room\": " << JsonString(answer[2]) << "}";
    }
    out << "\n}\n";
    return Status::Ok();
  }

  out << "Game directory: " << SafeText(gamefiles::WorkingDirectory()) << "\n";
  out << "Day of the mystery: " << ShownText(dayText) << "\n";
  out << "Last winner: " << (lastWinner.empty() ? std::string("-") : ShownText(lastWinner[0])) << "\n";

  out << "\nTeams:\n";
  for (const TeamBrief& t : teams.teams) {
    out << "  " << t.record << " " << ShownText(t.name) << ":";
    std::string members;
    // The first member follows the colon after a blank and later ones after a comma; a text still
    // empty at the end means no members.
    for (const std::string& member : t.members) members += (members.empty() ? " " : ", ") + ShownText(member);
    out << (members.empty() ? " no members" : members);
    out << " (" << t.open << (t.open == 1 ? " slot" : " slots") << " open)\n";
  }
  if (teams.teams.empty()) out << "  none\n";

  out << "\nHall of Fame:\n";
  for (const std::string& line : fame) out << "  " << ShownText(line) << "\n";
  if (fame.empty()) out << "  nobody yet\n";

  if (solution) {
    out << "\nSolution:\n";
    out << "  Murder weapon: " << ShownText(answer[0]) << "\n";
    out << "  Murderer:      " << ShownText(answer[1]) << "\n";
    out << "  Murder room:   " << ShownText(answer[2]) << "\n";
  }
  return Status::Ok();
}

}  // namespace admin
