/*
 * Compares a game directory with the World model a test kept of the visits made to it, and returns
 * every disagreement found as a line of text, so an empty list means that both agree. CheckGameDir
 * reads the directory once through Snapshot and hands those bytes to the checks, which append to
 * one shared fault list and mostly carry on after a fault, so that one run shows as much as it
 * can. The model gives the expected players, teams, notes and number of visits, while a second
 * snapshot gives the files that must not have changed. The visits have to be over before it is
 * called, since the last step opens the shared files exclusively.
 */
#include "tests/stress/game_checks.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <span>

#include "game/catalogue.h"
#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/records.h"

namespace stress {

namespace {

using Faults = std::vector<std::string>;

// Binary mode keeps CR LF pairs and record bytes as they are on disk. A file that cannot be opened
// comes back as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Records of a fixed-size file; a fault when the size is not a whole number
// of records.
template <class Record>
std::vector<Record> Records(const std::string& bytes, const char* name, Faults& faults) {
  std::vector<Record> out;
  if (bytes.size() % Record::kSize != 0) {
    faults.push_back(std::string(name) + ": " + std::to_string(bytes.size()) +
                     " bytes, not a whole number of records");
  }
  // Stops before an incomplete record at the end, so Decode is never given fewer than kSize bytes.
  // With records of 100 bytes, a file of 250 yields those at 0 and 100 and leaves the last 50
  // bytes, which the size fault above has already reported.
  for (std::size_t at = 0; at + Record::kSize <= bytes.size(); at += Record::kSize) {
    auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    out.push_back(Record::Decode(std::span<const std::uint8_t, Record::kSize>(data, Record::kSize)));
  }
  return out;
}

void CheckWeapons(const std::string& text, Faults& faults) {
  std::vector<std::string> items = gamefiles::SplitItems(text);
  std::size_t lines = 0;
  // Steps over both bytes of each CR LF found, so that the next search starts behind it.
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  // Items and line ends are counted separately, and the text must also stop at a line end: a piece
  // left over after the hundredth CR LF would not alter the count of line ends.
  if (items.size() != 100 || lines != 100 || text.size() < 2 || text.substr(text.size() - 2) != "\r\n") {
    faults.push_back("wea.dat: not 100 whole lines (" + std::to_string(items.size()) + " items)");
  }
  // A multiset keeps duplicates, so a weapon written back twice shows as a count of 2 instead of
  // vanishing. Empty items are lines without a weapon and are no fault.
  std::multiset<std::string> weapons;
  for (const std::string& item : items) {
    if (!item.empty()) weapons.insert(item);
  }
  for (std::string_view name : game::kWeaponNames) {
    std::size_t n = weapons.count(std::string(name));
    if (n != 1) faults.push_back("wea.dat: " + std::string(name) + " " + std::to_string(n) + " times");
    // Erasing by value removes all copies of the name, so what remains after the loop is only text
    // that is no weapon of the catalogue.
    weapons.erase(std::string(name));
  }
  for (const std::string& other : weapons) faults.push_back("wea.dat: stray item \"" + other + "\"");
}

// The files of the mystery agree with each other: the House Detective's
// lists hold the answers of accuse.dat where he can draw them, and the
// suspects stand in sus.dat once each.
void CheckOneMystery(std::map<std::string, std::string>& now, Faults& faults) {
  // The map is not const because operator[] is used for lookup: an absent file reads as empty text
  // and then fails the checks on its content.
  std::vector<std::string> accuse = gamefiles::SplitItems(now["accuse.dat"]);
  if (accuse.size() != 3) {
    faults.push_back("accuse.dat: not three lines");
    return;
  }
  auto listHas = [&](const char* name, const std::string& answer) {
    std::vector<std::string> list = gamefiles::SplitItems(now[name]);
    // The search leaves out the first item of the list, so an answer standing only there counts as
    // lacking. The min keeps the start from passing the end when the list is empty.
    if (std::find(list.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(list.size())), list.end(),
                  answer) == list.end()) {
      faults.push_back(std::string(name) + ": lacks " + answer + " of accuse.dat: another mystery's list");
    }
  };
  listHas("weapon.dat", accuse[0]);
  listHas("suspect.dat", accuse[1]);
  std::multiset<std::string> suspects;
  for (const std::string& item : gamefiles::SplitItems(now["sus.dat"])) {
    if (!item.empty()) suspects.insert(item);
  }
  for (std::string_view name : game::kSuspectNames) {
    if (suspects.count(std::string(name)) != 1) faults.push_back("sus.dat: " + std::string(name) + " not once");
  }
  // The lock file is empty, or its seal is broken, or it names the
  // mystery that stands: a seal of a mystery that is over would let
  // visits play on in it.
  const std::string& seal = now[".sleuther.lock"];
  // What is left after the heading line keeps its own line end, which is why the comparison with
  // the seal below adds none, while the one with the 32 dashes does.
  const std::string id = now[".sleuther.mystery"].substr(std::string("sleuther mystery 1\n").size());
  if (!seal.empty() && seal != "sleuther lock 1\nmystery " + std::string(32, '-') + "\n" &&
      seal != "sleuther lock 1\nmystery " + id) {
    faults.push_back(".sleuther.lock: a seal of another mystery: " + seal);
  }
}

void CheckPlayers(const std::string& bytes, const World& world, Faults& faults) {
  std::vector<gamefiles::PlayerRecord> records = Records<gamefiles::PlayerRecord>(bytes, "players.dat", faults);
  std::map<std::string, int> seen;
  for (const gamefiles::PlayerRecord& r : records) {
    std::string name = gamefiles::Trimmed(r.PlayerName);
    // Counted before the model is consulted, so that duplicate records are noticed even for a name
    // the model does not know.
    ++seen[name];
    auto model = world.players.find(name);
    if (model == world.players.end()) {
      faults.push_back("players.dat: a record for nobody who called: \"" + name + "\"");
      continue;
    }
    const PlayerModel& p = model->second;
    // A player without a save must have ten blanks for a date; position and notebook are compared
    // with the model in either case.
    std::string want = p.saved ? p.date : std::string(10, ' ');
    // Both sides are written out in the same layout and compared as text, so a difference in any
    // one field puts the whole record and the whole expectation into the fault.
    std::ostringstream got;
    got << r.LastPlayDate << " (" << r.Vertical << "," << r.Horizontal << ") " << r.Notebook << " {"
        << gamefiles::Trimmed(r.BloodVertical) << "," << gamefiles::Trimmed(r.BloodHorizontal) << "}";
    std::ostringstream expected;
    expected << want << " (" << p.vertical << "," << p.horizontal << ") " << p.notebook.marks << " {"
             << p.notebook.bloodVertical << "," << p.notebook.bloodHorizontal << "}";
    if (got.str() != expected.str()) {
      faults.push_back("players.dat: " + name + " holds " + got.str() + ", last save was " + expected.str());
    }
  }
  for (const auto& [name, count] : seen) {
    if (count > 1) faults.push_back("players.dat: " + name + " has " + std::to_string(count) + " records");
  }
  for (const auto& [name, model] : world.players) {
    if (!seen.count(name)) faults.push_back("players.dat: no record for " + name);
  }
}

void CheckTeams(const std::string& bytes, const World& world, Faults& faults) {
  std::vector<gamefiles::TeamRecord> records = Records<gamefiles::TeamRecord>(bytes, "TEAMS.DAT", faults);
  std::set<std::string> names;
  for (std::size_t n = 0; n < records.size(); ++n) {
    const gamefiles::TeamRecord& r = records[n];
    if (r.IsPlaceholder()) continue;
    std::string name = gamefiles::Trimmed(r.TeamName);
    std::string where = "TEAMS.DAT record " + std::to_string(n + 1) + " \"" + name + "\": ";
    // The id is the record's position counted from 1. Placeholders are skipped above but still
    // take up a number: a team behind two placeholders must have id 3.
    if (r.TeamId != static_cast<int16_t>(n + 1)) faults.push_back(where + "TeamId " + std::to_string(r.TeamId));
    // Team names are compared without regard to ASCII case, and the model is looked up by the same
    // upper-case key, so "Owls" and "OWLS" are one team here.
    std::string key = name;
    for (char& c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (!names.insert(key).second) faults.push_back(where + "a second team of that name");
    std::multiset<std::string> members;
    for (const std::string& slot : r.Members) {
      std::string member = gamefiles::Trimmed(slot);
      if (member != "OPEN") members.insert(member);
    }
    // The multiset holds the slots as stored and the set holds each name once, so differing sizes
    // mean that somebody occupies two slots. The comparison with the model uses the set, which
    // keeps a double entry from being reported again as a wrong membership.
    std::set<std::string> distinct(members.begin(), members.end());
    if (distinct.size() != members.size()) faults.push_back(where + "a member twice");
    if (members.size() > 5) faults.push_back(where + "more than five members");
    auto model = world.teams.find(key);
    if (model == world.teams.end() || !model->second.created) {
      faults.push_back(where + "a team nobody founded");
      continue;
    }
    if (distinct != model->second.members) {
      std::string list;
      for (const std::string& m : distinct) list += " [" + m + "]";
      std::string wanted;
      for (const std::string& m : model->second.members) wanted += " [" + m + "]";
      faults.push_back(where + "members" + list + ", callers saw" + wanted);
    }
  }
  for (const auto& [key, team] : world.teams) {
    if (team.created && !names.count(key)) faults.push_back("TEAMS.DAT: team " + team.name + " is missing");
  }
}

void CheckNotes(const std::string& bytes, const World& world, Faults& faults) {
  std::vector<gamefiles::MessageRecord> records =
      Records<gamefiles::MessageRecord>(bytes, "MESSAGES.DAT", faults);
  std::multiset<NoteModel> stored;
  for (std::size_t n = 0; n < records.size(); ++n) {
    const gamefiles::MessageRecord& r = records[n];
    if (r.IsFree()) continue;
    // The upper bound grows by one with each nightly run in the model: after two runs, 1 to 3 are
    // accepted.
    if (r.DaysOnSystem < 1 || r.DaysOnSystem > 1 + world.nightlies) {
      faults.push_back("MESSAGES.DAT record " + std::to_string(n + 1) + ": DaysOnSystem " +
                       std::to_string(r.DaysOnSystem));
    }
    stored.insert({gamefiles::Trimmed(r.Recipient), gamefiles::Trimmed(r.TextLine1),
                   gamefiles::Trimmed(r.TextLine2), gamefiles::Trimmed(r.TextLine3),
                   gamefiles::Trimmed(r.Sender)});
  }
  // Compares how often each note is stored with how often it was sent, which catches a note
  // written twice as well as one nobody sent. The walk visits each copy, so a note stored twice
  // but sent once gives two faults.
  for (const NoteModel& note : stored) {
    if (world.notes.count(note) != stored.count(note)) {
      faults.push_back("MESSAGES.DAT: \"" + note.line1 + "\" to " + note.recipient + " from " +
                       note.sender + " stored " + std::to_string(stored.count(note)) + " times, sent " +
                       std::to_string(world.notes.count(note)));
    }
  }
  // The loop above sees only notes that are stored at least once; this one finds those that were
  // lost altogether.
  for (const NoteModel& note : world.notes) {
    if (!stored.count(note)) faults.push_back("MESSAGES.DAT: \"" + note.line1 + "\" is missing");
  }
}

}  // namespace

// Maps each name in the directory, hidden ones included, to its bytes. A directory that cannot be
// opened gives an empty map.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      files[name] = ReadFile(dir + "/" + name);
    }
    closedir(d);
  }
  return files;
}

std::vector<std::string> CheckGameDir(const std::string& dir, const World& world,
                                      const std::map<std::string, std::string>& untouched) {
  Faults faults;
  std::map<std::string, std::string> now = Snapshot(dir);
  for (const auto& [name, bytes] : now) {
    // The lock every program shares stays, and so does the daily run's
    // date when it ran; no commit journal, no hand record, no temporary.
    if (!untouched.count(name) && name != "wea.dat" && name != "players.dat" && name != "teams.dat" &&
        name != "messages.dat" && name != ".sleuther.lock" && name != "visits.log" && name != ".sleuther.nightly") {
      faults.push_back("a stray file in the game directory: " + name);
    }
  }
  // One whole line a visit in the visit log, however many ended at once.
  std::size_t lines = 0;
  // The reference stays valid while later lookups add entries, because a std::map does not move
  // its elements.
  const std::string& log = now["visits.log"];
  for (std::size_t at = 0; at < log.size(); ++lines) {
    std::size_t end = log.find('\n', at);
    std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The prefix test comes before back(), so an empty line is refused before its last character
    // is asked for. A second brace shows that two visits wrote into the same line.
    if (end == std::string::npos || line.rfind("{\"start\": ", 0) != 0 || line.back() != '}' ||
        line.find("{", 1) != std::string::npos) {
      faults.push_back("visits.log: a torn or mixed line: " + line.substr(0, 80));
      // Leaves without counting the bad line, so the total below usually reports a difference too.
      break;
    }
    at = end + 1;
  }
  if (lines != static_cast<std::size_t>(world.figures.visits)) {
    faults.push_back("visits.log: " + std::to_string(lines) + " lines for " + std::to_string(world.figures.visits) +
                     " visits");
  }
  // Has to run before the content checks: their lookups with operator[] add an empty entry for an
  // absent file, which would then appear here as changed and not as gone.
  for (const auto& [name, bytes] : untouched) {
    auto it = now.find(name);
    if (it == now.end()) {
      faults.push_back(name + " is gone");
    } else if (it->second != bytes) {
      faults.push_back(name + " was changed");
    }
  }
  CheckWeapons(now["wea.dat"], faults);
  CheckOneMystery(now, faults);
  CheckPlayers(now["players.dat"], world, faults);
  CheckTeams(now["teams.dat"], world, faults);
  CheckNotes(now["messages.dat"], world, faults);

  // Nobody holds a lock any more.
  char cwd[4096];
  // The files are opened by bare name, so the process moves into the directory for the loop and
  // back afterwards, so that relative paths used later by the test still hold.
  if (getcwd(cwd, sizeof cwd) && chdir(dir.c_str()) == 0) {
    for (const char* name : {"wea.dat", "players.dat", "TEAMS.DAT", "MESSAGES.DAT"}) {
      gamefiles::LockedFile file;
      gamefiles::Status status = gamefiles::LockedFile::Open(name, gamefiles::Sharing::Exclusive, false, file);
      if (!status.ok()) faults.push_back(std::string(name) + ": cannot be opened alone: " + status.reason);
    }
    if (chdir(cwd) != 0) faults.push_back("cannot return to " + std::string(cwd));
  }
  return faults;
}

}  // namespace stress
