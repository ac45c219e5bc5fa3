/*
 * Prints two reports, each as a table or as JSON: the visits running now, and totals over past
 * visits. The first takes the visit records and keeps the live ones. The second reads the older
 * and the current visit log, then the Hall of Fame, into one Summary, and prints only when all
 * three are in. Log lines are picked apart by searching for their members as text, not by a JSON
 * parser, so the readers depend on the exact spacing of the log. A line that lacks a needed member
 * is counted, not fatal.
 */
#include "admin/visits.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "admin/display_text.h"
#include "admin/game_state.h"
#include "door/text.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/line_file.h"
#include "gamefiles/visit_log.h"

namespace admin {

namespace {

using gamefiles::Status;

// The cell is always given and the room's name follows if there is one; a cell without a room
// gives just "(3, 7)".
std::string Where(const gamefiles::VisitFacts& f) {
  std::string room = RoomAt(f.vertical, f.horizontal);
  std::string cell = "(" + std::to_string(f.vertical) + ", " + std::to_string(f.horizontal) + ")";
  return room.empty() ? cell : cell + " " + room;
}

// Text longer than `width` is kept whole and pushes the rest of its row to the right.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// The text of a JSON string member as the visit log writes it ("key": "..."),
// escapes kept; false when it is not there.
bool StringMember(const std::string& line, const std::string& key, std::string& value) {
  // The single blank after the colon is part of the search, so a line written without it does not
  // match.
  std::string lead = "\"" + key + "\": \"";
  std::size_t at = line.find(lead);
  if (at == std::string::npos) return false;
  at += lead.size();
  for (std::size_t i = at; i < line.size(); ++i) {
    if (line[i] == '\\') {
      // Steps over the escaped character, so the quote in a\"b does not end the string. Text that
      // runs out before a closing quote gives false.
      ++i;
    } else if (line[i] == '"') {
      value = line.substr(at, i - at);
      return true;
    }
  }
  return false;
}

// Reads an unsigned whole number: "minutes": 12} gives 12, while a minus sign or a quote after the
// blank gives false.
bool NumberMember(const std::string& line, const std::string& key, long& value) {
  std::string lead = "\"" + key + "\": ";
  std::size_t at = line.find(lead);
  if (at == std::string::npos) return false;
  at += lead.size();
  std::size_t end = line.find_first_not_of("0123456789", at);
  // Some character must follow the digits, so a line cut off inside a number is refused instead of
  // giving a shorter one. Nine digits always fit a long.
  if (end == at || end == std::string::npos || end - at > 9) return false;
  value = std::stol(line.substr(at, end - at));
  return true;
}

// The set holds a player once however often they came that day, so its size is the number of
// different players.
struct Day {
  long visits = 0;
  std::set<std::string> players;
};

// ReadLog adds to what is already here, which lets two logs share one Summary.
struct Summary {
  std::map<std::string, Day> days;           // by "YYYY-MM-DD"
  std::map<std::string, long> endings;       // how visits ended
  long visits = 0, minutes = 0, unreadable = 0;
  std::vector<long> daysToSolve;             // from the Hall of Fame
};

void ReadLog(const char* name, Summary& s) {
  // Only a regular file: a FIFO in its place would hold the tool forever.
  struct stat st {};
  // A log that does not exist adds nothing and is not an error.
  if (gamefiles::sys::Stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::ifstream in(name, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::string start, player, ended;
    long minutes = 0;
    // All four members are read before anything is counted, so a bad line changes only
    // `unreadable`. The start needs ten characters because they become the key of the day.
    if (!StringMember(line, "start", start) || start.size() < 10 || !StringMember(line, "player", player) ||
        !StringMember(line, "ended", ended) || !NumberMember(line, "minutes", minutes)) {
      ++s.unreadable;
      continue;
    }
    Day& day = s.days[start.substr(0, 10)];
    ++day.visits;
    // Upper case makes "Ann" and "ANN" one player.
    day.players.insert(door::Upper(player));
    ++s.endings[ended];
    ++s.visits;
    s.minutes += minutes;
  }
}

// "Name MM-DD-YYYY HH:MM:SS in N days." gives N.
void ReadFame(Summary& s) {
  std::vector<std::string> fame;
  // An unreadable Hall of Fame leaves the list empty, which the table shows as "none yet".
  if (!gamefiles::ReadAllItems("fame.dat", fame).ok()) return;
  for (const std::string& line : fame) {
    // The last " in " is taken, since a player's name may contain one as well.
    std::size_t at = line.rfind(" in ");
    if (at == std::string::npos) continue;
    std::string rest = line.substr(at + 4);
    // From " in  12 days." this leaves "12 days.", and the digits are then "12". If only blanks
    // follow, everything is erased and the line is skipped.
    rest.erase(0, rest.find_first_not_of(' '));
    std::string digits = rest.substr(0, rest.find_first_not_of("0123456789"));
    // Six digits at most, so std::stol cannot overflow.
    if (digits.empty() || digits.size() > 6) continue;
    s.daysToSolve.push_back(std::stol(digits));
  }
}

}  // namespace

Status PrintWho(std::ostream& out, Form form, const Patience&) {
  std::vector<gamefiles::FoundVisit> visits = gamefiles::ListVisits();
  // Dropping the records that are not live first lets the empty case and the closing count below
  // use the size of the list.
  visits.erase(std::remove_if(visits.begin(), visits.end(), [](const gamefiles::FoundVisit& v) { return !v.live; }),
               visits.end());
  if (form == Form::Json) {
    out << "{\n  \"playing\": [";
    for (std::size_t i = 0; i < visits.size(); ++i) {
      const gamefiles::VisitFacts& f = visits[i].facts;
      std::string room = RoomAt(f.vertical, f.horizontal);
      // The separator goes before each entry but the first, so no comma is left at the end, which
      // JSON forbids.
      out << (i ? ",\n" : "\n") << "    {\"player\": " << JsonString(f.player) << ", \"line\": " << JsonString(f.line)
          << ", \"since\": " << JsonString(f.start) << ", \"seen\": " << JsonString(f.seen)
          << ", \"vertical\": " << f.vertical << ", \"horizontal\": " << f.horizontal
          << ", \"room\": " << (room.empty() ? "null" : JsonString(room)) << "}";
    }
    // With no entries the bracket closes on the same line and gives [].
    out << (visits.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return Status::Ok();
  }
  if (visits.empty()) {
    out << "Nobody is playing now.\n";
    return Status::Ok();
  }
  out << "Player                         Line       Since               Where\n";
  for (const gamefiles::FoundVisit& v : visits) {
    const gamefiles::VisitFacts& f = v.facts;
    out << ShownColumn(f.player, 30) << " " << Padded(ShownText(f.line), 10) << " " << Padded(ShownText(f.start), 19)
        << " " << Where(f) << "\n";
  }
  out << visits.size() << (visits.size() == 1 ? " visit playing.\n" : " visits playing.\n");
  return Status::Ok();
}

Status PrintStats(std::ostream& out, Form form, const Patience&) {
  Summary s;
  // The order of the two logs does not affect the totals: days and endings are sorted by their
  // maps.
  ReadLog(gamefiles::kOldVisitLog, s);
  ReadLog(gamefiles::kVisitLog, s);
  ReadFame(s);
  if (form == Form::Json) {
    out << "{\n  \"visits\": " << s.visits << ",\n  \"minutes\": " << s.minutes << ",\n  \"days\": [";
    bool first = true;
    for (const auto& [date, day] : s.days) {
      out << (first ? "\n" : ",\n") << "    {\"date\": " << JsonString(date) << ", \"visits\": " << day.visits
          << ", \"players\": " << day.players.size() << "}";
      first = false;
    }
    out << (s.days.empty() ? "],\n" : "\n  ],\n") << "  \"endings\": {";
    first = true;
    for (const auto& [how, count] : s.endings) {
      out << (first ? "" : ", ") << JsonString(how) << ": " << count;
      first = false;
    }
    out << "},\n  \"daysToSolution\": [";
    for (std::size_t i = 0; i < s.daysToSolve.size(); ++i) out << (i ? ", " : "") << s.daysToSolve[i];
    out << "],\n  \"unreadableLines\": " << s.unreadable << "\n}\n";
    return Status::Ok();
  }
  if (s.visits == 0) {
    out << "No visits logged yet.\n";
  } else {
    // Every counted visit also made a day, so begin and rbegin are valid here. Dates written year
    // first sort as text in calendar order, which makes them the first and the last day.
    out << "Visits logged: " << s.visits << " (" << s.days.begin()->first << " to " << s.days.rbegin()->first
        << "), " << s.minutes << " minutes in all\n";
    out << "\nDay         Visits Players\n";
    for (const auto& [date, day] : s.days) {
      out << date << "  " << Padded(std::to_string(day.visits), 6) << " " << day.players.size() << "\n";
    }
    out << "\nHow visits ended:\n";
    for (const auto& [how, count] : s.endings) out << "  " << Padded(ShownText(how), 18) << count << "\n";
  }
  out << "\nDays to a solution (Hall of Fame): ";
  if (s.daysToSolve.empty()) out << "none yet";
  for (std::size_t i = 0; i < s.daysToSolve.size(); ++i) out << (i ? ", " : "") << s.daysToSolve[i];
  out << "\n";
  // Stands outside the branch above, so a log with no readable line at all still reports how many
  // failed.
  if (s.unreadable > 0) out << "Lines of the log that could not be read: " << s.unreadable << "\n";
  return Status::Ok();
}

}  // namespace admin
