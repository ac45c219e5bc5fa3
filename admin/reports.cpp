/*
 * Writes the player list as a table or as JSON, and the state of the mystery as text. The two
 * player reports get vectors already read and share the helpers for teams, marks, blood room and
 * today's visit, so both formats follow the same rules. PrintMystery reads its own files, and does
 * so before it writes anything. Stored texts pass through ShownText, ShownColumn or JsonString on
 * their way out.
 */
#include "admin/reports.h"

#include <string_view>

#include "admin/display_text.h"
#include "door/text.h"
#include "gamefiles/game_directory.h"
#include "gamefiles/line_file.h"

namespace admin {

namespace {

using gamefiles::Status;

// The teams (record number and name) that hold this player in a slot.
std::vector<const StoredTeam*> TeamsOf(const gamefiles::PlayerRecord& player, const std::vector<StoredTeam>& teams) {
  // Pointers into `teams`, so the result must not outlive that vector or a change to it.
  std::vector<const StoredTeam*> found;
  for (const StoredTeam& t : teams) {
    if (t.team.IsPlaceholder()) continue;
    for (const std::string& slot : t.team.Members) {
      if (HoldsMember(slot, player.PlayerName)) {
        found.push_back(&t);
        // Lists a team once even when the player holds two of its slots.
        break;
      }
    }
  }
  return found;
}

int MarkCount(const gamefiles::PlayerRecord& player) {
  int marks = 0;
  for (std::size_t item = 1; item <= 22; ++item) marks += Marked(player, item) ? 1 : 0;
  return marks;
}

// The coordinates are stored as text; one that is not blank is enough to count as a blood room.
bool HasBloodRoom(const gamefiles::PlayerRecord& player) {
  return !door::TrimRight(player.BloodVertical).empty() || !door::TrimRight(player.BloodHorizontal).empty();
}

std::string Coordinates(const std::string& vertical, const std::string& horizontal) {
  return "(" + vertical + ", " + horizontal + ")";
}

// PlayAgainToday makes the same comparison, trimmed and without regard to letter case, so a visit
// marked "today" in the list is one that play-again will clear.
bool PlayedToday(const gamefiles::PlayerRecord& player, const std::string& today) {
  return door::Upper(door::TrimRight(player.LastPlayDate)) == door::Upper(today);
}

// Longer text is kept whole and pushes the later columns along. Widths are counted in bytes here,
// which is why names go through ShownColumn instead.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

void PrintPlayerTable(std::ostream& out, const std::vector<StoredPlayer>& players,
                      const std::vector<StoredTeam>& teams, const std::string& today) {
  if (players.empty()) {
    out << "No players yet.\n";
    return;
  }
  // The headings are spaced by hand for the widths used below: 4, 30, 16, 24, 5 and 10, with one
  // blank between columns. A changed width needs a changed heading.
  out << "   # Name                           Last visit       Position                 Marks Blood room Teams\n";
  for (const StoredPlayer& stored : players) {
    const gamefiles::PlayerRecord& p = stored.player;
    std::string number = std::to_string(stored.record);
    // Right-aligned in four places, so record 7 gets three blanks. The test comes first because 4
    // - size is unsigned and would wrap to a huge count for a number of five digits.
    out << std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') << number << " ";
    out << ShownColumn(door::TrimRight(p.PlayerName), 30) << " ";
    std::string date = door::TrimRight(p.LastPlayDate);
    std::string visit = date.empty() ? "never" : ShownText(date) + (PlayedToday(p, today) ? " today" : "");
    out << Padded(visit, 16) << " ";
    std::string room = RoomAt(p.Vertical, p.Horizontal);
    std::string where = Coordinates(std::to_string(p.Vertical), std::to_string(p.Horizontal));
    // RoomAt gives "" for a position outside the map; then the coordinates stand alone.
    out << Padded(room.empty() ? where : where + " " + room, 24) << " ";
    out << Padded(std::to_string(MarkCount(p)) + "/22", 5) << " ";
    std::string blood = HasBloodRoom(p) ? Coordinates(ShownText(door::TrimRight(p.BloodVertical)),
                                                      ShownText(door::TrimRight(p.BloodHorizontal)))
                                        : "-";
    out << Padded(blood, 10) << " ";
    std::vector<const StoredTeam*> in = TeamsOf(p, teams);
    if (in.empty()) out << "-";
    for (std::size_t i = 0; i < in.size(); ++i) {
      out << (i ? ", " : "") << in[i]->record << " " << ShownText(door::TrimRight(in[i]->team.TeamName));
    }
    out << "\n";
  }
  out << players.size() << (players.size() == 1 ? " player.\n" : " players.\n");
}

void PrintPlayerJson(std::ostream& out, const std::vector<StoredPlayer>& players,
                     const std::vector<StoredTeam>& teams, const std::string& today) {
  out << "{\n  \"players\": [";
  // Each separator is written before its entry, a bare line break for the first and a comma with
  // one for the others, so no comma trails the last player.
  for (std::size_t n = 0; n < players.size(); ++n) {
    const StoredPlayer& stored = players[n];
    const gamefiles::PlayerRecord& p = stored.player;
    out << (n ? ",\n" : "\n") << "    {\n";
    out << "      \"record\": " << stored.record << ",\n";
    out << "      \"name\": " << JsonString(door::TrimRight(p.PlayerName)) << ",\n";
    std::string date = door::TrimRight(p.LastPlayDate);
    // A missing date, room or blood room is written as null rather than as an empty string, so a
    // reader can tell it from a text.
    out << "      \"lastVisit\": " << (date.empty() ? "null" : JsonString(date)) << ",\n";
    out << "      \"playedToday\": " << (PlayedToday(p, today) ? "true" : "false") << ",\n";
    out << "      \"vertical\": " << p.Vertical << ",\n";
    out << "      \"horizontal\": " << p.Horizontal << ",\n";
    std::string room = RoomAt(p.Vertical, p.Horizontal);
    out << "      \"room\": " << (room.empty() ? "null" : JsonString(room)) << ",\n";
    out << "      \"lastMove\": " << JsonString(door::TrimRight(p.LastMove)) << ",\n";
    out << "      \"notebook\": " << JsonString(door::TrimRight(p.Notebook)) << ",\n";
    // The names of the marked items, in catalogue order; the notebook field above carries the same
    // marks as stored.
    out << "      \"marked\": [";
    bool first = true;
    for (std::size_t item = 1; item <= 22; ++item) {
      if (!Marked(p, item)) continue;
      out << (first ? "" : ", ") << JsonString(ItemName(item));
      first = false;
    }
    out << "],\n";
    if (HasBloodRoom(p)) {
      out << "      \"bloodRoom\": {\"vertical\": " << JsonString(door::TrimRight(p.BloodVertical))
          << ", \"horizontal\": " << JsonString(door::TrimRight(p.BloodHorizontal)) << "},\n";
    } else {
      out << "      \"bloodRoom\": null,\n";
    }
    // This number comes from the player's own record, while the teams below are found by searching
    // the member slots, so neither is derived from the other.
    out << "      \"teamNumber\": " << p.TeamNumber << ",\n";
    out << "      \"teams\": [";
    std::vector<const StoredTeam*> in = TeamsOf(p, teams);
    for (std::size_t i = 0; i < in.size(); ++i) {
      out << (i ? ", " : "") << "{\"record\": " << in[i]->record
          << ", \"name\": " << JsonString(door::TrimRight(in[i]->team.TeamName)) << "}";
    }
    out << "]\n    }";
  }
  // With no players the array closes on the line where it opened; otherwise the bracket goes on a
  // line of its own after the last entry.
  out << (players.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// Each read waits by itself for a held file, and the first failure skips the remaining reads and
// is returned with nothing printed.
Status PrintMystery(std::ostream& out, bool solution, const Patience& patience) {
  std::vector<std::string> day, lastWinner, fame, answer;
  std::vector<StoredTeam> teams;
  Status status = Patiently(patience, [&] { return gamefiles::ReadItems("count.dat", 1, day); });
  if (status.ok()) status = Patiently(patience, [&] { return gamefiles::ReadAllItems("lastwin.dat", lastWinner); });
  if (status.ok()) status = Patiently(patience, [&] { return gamefiles::ReadAllItems("fame.dat", fame); });
  if (status.ok()) status = Patiently(patience, [&] { return ReadTeams(teams); });
  // Read only on request: without --solution this file is not opened, cannot hold up the report,
  // and `answer` stays empty.
  if (status.ok() && solution) status = Patiently(patience, [&] { return gamefiles::ReadItems("accuse.dat", 3, answer); });
  if (!status.ok()) return status;

  out << "Game directory: " << SafeText(gamefiles::WorkingDirectory()) << "\n";
  out << "Day of the mystery: " << ShownText(door::TrimRight(day[0])) << "\n";
  out << "Last winner: " << (lastWinner.empty() ? std::string("-") : ShownText(lastWinner[0])) << "\n";

  out << "\nTeams:\n";
  // Counts the teams printed rather than those read, so "none" also appears when every record is
  // skipped.
  int listed = 0;
  for (const StoredTeam& t : teams) {
    // The game lists only records that hold a team.
    if (t.team.TeamId == 0 || t.team.IsPlaceholder()) continue;
    ++listed;
    out << "  " << t.record << " " << ShownText(door::TrimRight(t.team.TeamName)) << ":";
    int open = 0;
    std::string members;
    for (const std::string& slot : t.team.Members) {
      std::string member = door::TrimRight(slot);
      // RemovePlayer writes this same word into the slots it frees. The match is exact after
      // trimming.
      if (member == "OPEN") {
        ++open;
        continue;
      }
      // The first member follows the colon after a blank, later ones after a comma: slots Ann,
      // OPEN and Lee end as ": Ann, Lee (1 slot open)".
      members += (members.empty() ? " " : ", ") + ShownText(member);
    }
    out << (members.empty() ? " no members" : members);
    out << " (" << open << (open == 1 ? " slot" : " slots") << " open)\n";
  }
  if (listed == 0) out << "  none\n";

  out << "\nHall of Fame:\n";
  for (const std::string& line : fame) out << "  " << ShownText(line) << "\n";
  if (fame.empty()) out << "  nobody yet\n";

  if (solution) {
    out << "\nSolution:\n";
    // The three items are used by position: weapon, murderer, room.
    out << "  Murder weapon: " << ShownText(answer[0]) << "\n";
    out << "  Murderer:      " << ShownText(answer[1]) << "\n";
    out << "  Murder room:   " << ShownText(answer[2]) << "\n";
  }
  return Status::Ok();
}

}  // namespace admin
