// Looking at a teammate's detective notebook and copying its marks.
//
// The team record is held exclusively through the password prompt. The
// player file is held from the save of the caller's record until the merge
// is written or declined, the Y/N question included, so no other node
// writes a player record in between.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "door/clock.h"
#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "game/team_roster.h"

namespace game::teams {
namespace {

using gamefiles::PlayerRecord;
using gamefiles::RecordFile;
using gamefiles::Sharing;
using gamefiles::Status;
using gamefiles::TeamRecord;

constexpr const char* kPlayerFile = "PLAYERS.DAT";
constexpr int kPlayerNumberField = 1;

// The visit's record as the save stores it: name, today's date, position.
void RefreshForSave(Visit& v) {
  v.record.PlayerName = v.door.CallerName();
  v.record.LastPlayDate = door::DateText(v.door.clock().Now());
  v.record.Vertical = static_cast<int16_t>(v.Vertical);
  v.record.Horizontal = static_cast<int16_t>(v.Horizontal);
}

Status WriteCallerRecord(Visit& v, RecordFile& players) {
  std::vector<std::uint8_t> bytes(PlayerRecord::kSize);
  v.record.Encode(std::span<std::uint8_t, PlayerRecord::kSize>(bytes));
  return players.Write(static_cast<std::size_t>(v.PlayerSlot), bytes);
}

Status OpenAndSave(Visit& v, RecordFile& players) {
  Status status = RecordFile::Open(kPlayerFile, PlayerRecord::kSize, Sharing::Exclusive, true, players);
  if (!status.ok()) return status;
  RefreshForSave(v);
  return WriteCallerRecord(v, players);
}

// The first record whose name, without trailing blanks, is `name` exactly;
// read into a record of its own.
Status FindByName(const RecordFile& players, const std::string& name, PlayerRecord& mate,
                  bool& found) {
  found = false;
  std::vector<std::uint8_t> bytes;
  for (std::size_t n = 1; n <= players.Count(); ++n) {
    bool whole = false;
    Status status = players.Read(n, bytes, whole);
    if (!status.ok()) return status;
    if (!whole) break;
    PlayerRecord record =
        PlayerRecord::Decode(std::span<const std::uint8_t, PlayerRecord::kSize>(bytes));
    if (gamefiles::Trimmed(record.PlayerName) == name) {
      mate = record;
      found = true;
      return Status::Ok();
    }
  }
  return Status::Ok();
}

bool IsEmptyCoordinate(const std::string& field) {
  return door::LeadingValue(gamefiles::Trimmed(field)) == 0;
}

// Adds the teammate's marks: a "-" of the caller's becomes "X" where the
// teammate has "X"; nothing is ever cleared. Blood-room coordinates are
// copied only into empty ones.
void MergeNotebook(PlayerRecord& mine, const PlayerRecord& mate) {
  const std::size_t marks = std::min(mine.Notebook.size(), mate.Notebook.size());
  for (std::size_t i = 0; i < marks; ++i) {
    if (mate.Notebook[i] == 'X' && mine.Notebook[i] == '-') mine.Notebook[i] = 'X';
  }
  if (IsEmptyCoordinate(mine.BloodVertical)) mine.BloodVertical = mate.BloodVertical;
  if (IsEmptyCoordinate(mine.BloodHorizontal)) mine.BloodHorizontal = mate.BloodHorizontal;
}

// Checks membership and the password with the team record held; the team
// as read afterwards, or false when the operation ends here.
bool OpenTeamWithPassword(Visit& v, int t, TeamRecord& team) {
  const door::ColourCodes& c = v.c();
  RecordFile file;
  bool found = false;
  WithRetry(v, [&] { return OpenTeam(file, t, team, found); });
  if (!found) return false;
  if (MemberSlot(team, v.record.PlayerName) < 0) {
    Notice(v, WhiteOnBlue(v), " Sorry, you are NOT a member of this team. ");
    return false;
  }
  v.door.NewLines(1);
  std::string password = AskPassword(v);
  if (!PasswordMatches(team, password)) {
    Notice(v, c.bgRed + c.blue, " Password INCORRECT! ");
    return false;
  }
  Notice(v, c.bgRed + c.blue, " Password Accepted ");
  file.Close();
  // Read once more, as it stands now.
  WithRetry(v, [&] {
    Status status = OpenTeam(file, t, team, found);
    file.Close();
    return status;
  });
  return found;
}

void ShowMembers(Visit& v, const TeamRecord& team) {
  const door::ColourCodes& c = v.c();
  v.door.NewLines(1);
  v.door.PrintLine(WhiteOnBlue(v) + " " + gamefiles::Trimmed(team.TeamName) + " ");
  BlackLine(v);
  for (std::size_t i = 0; i < team.Members.size(); ++i) {
    v.door.PrintLine(c.magenta + std::to_string(i + 1) + ". " + c.yellow + team.Members[i]);
  }
}

// The teammate's name from the chosen player number; none after a choice
// that ends the operation.
std::optional<std::string> ChooseTeammate(Visit& v, const TeamRecord& team) {
  v.door.NewLines(1);
  std::string answer = v.door.InputLine(v.c().green + "Please choose a player NUMBER ",
                                        WhiteOnBlue(v), kPlayerNumberField);
  double value = door::LeadingValue(answer);
  if (!(value >= 1 && value <= 5)) return std::nullopt;
  const auto slot = static_cast<std::size_t>(value);
  std::string name = gamefiles::Trimmed(team.Members[slot - 1]);
  if (static_cast<double>(slot) != value || name == "OPEN") {
    v.door.NewLines(1);
    v.door.PrintLine(v.c().red + "Good choice Sherlock?");
    v.door.NewLines(1);
    Pause(v);
    return std::nullopt;
  }
  return name;
}

}  // namespace

Next CheckTeammateNotebook(Visit& v) {
  v.door.ClearScreen();
  RosterChoice choice =
      TeamRoster(v, Sharing::Exclusive, " There are no teams? You must Start your own. ");
  if (choice.team == 0) return choice.next;
  TeamRecord team;
  if (!OpenTeamWithPassword(v, choice.team, team)) return Next::TeamMenu;
  ShowMembers(v, team);
  std::optional<std::string> chosen = ChooseTeammate(v, team);
  if (!chosen) return Next::TeamMenu;
  const std::string& mateName = *chosen;

  RecordFile players;
  WithRetry(v, [&] { return OpenAndSave(v, players); });
  PlayerRecord mate;
  bool found = false;
  WithRetry(v, [&] { return FindByName(players, mateName, mate, found); });
  if (!found) return Next::TeamMenu;
  ShowNotebookScreen(v, mate.Notebook, mate.BloodVertical, mate.BloodHorizontal);
  v.door.NewLines(1);
  std::string key =
      v.door.AskKey("Would you like to add " + mateName + "'s data to your notebook {Y/N)", "YN");
  if (key != "Y") {
    v.door.NewLines(1);
    return Next::TeamMenu;
  }
  MergeNotebook(v.record, mate);
  WithRetry(v, [&] { return WriteCallerRecord(v, players); });
  players.Close();
  v.door.NewLines(2);
  v.door.PrintLine(v.c().magenta + "OK, " + mateName + "'s Data has been added to your Notebook.");
  v.door.NewLines(1);
  Pause(v);
  return Next::TeamMenu;
}

}  // namespace game::teams
