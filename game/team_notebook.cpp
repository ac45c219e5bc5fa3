// Looking at a teammate's detective notebook and copying its marks.
//
// No file is held while the caller answers or reads. The team record is read
// before the password and again after it, with the file let go in between.
// The caller's record is saved and the teammate's read in one exclusive open
// of the player file; the notebook is shown and the Y/N asked with the file
// closed, and a merge is written afterwards in an open of its own, into the
// record that is the caller's at that moment.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "game/player_file.h"
#include "game/team_roster.h"
#include "gamefiles/record_file.h"

namespace game::teams {
namespace {

using gamefiles::PlayerRecord;
using gamefiles::RecordFile;
using gamefiles::Sharing;
using gamefiles::Status;
using gamefiles::TeamRecord;

constexpr const char* kPlayerFile = "PLAYERS.DAT";
constexpr int kPlayerNumberField = 1;
const char* const kNotMember = " Sorry, you are NOT a member of this team. ";

Status OpenPlayers(RecordFile& players) {
  return RecordFile::Open(kPlayerFile, PlayerRecord::kSize, Sharing::Exclusive, true, players);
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

// Membership and the password, each with nothing held; the team as read
// again afterwards, or none when the operation ends here.
std::optional<TeamRecord> TeamWithPassword(Visit& v, int t) {
  const door::ColourCodes& c = v.c();
  TeamRecord team;
  bool found = false;
  ReadTeamRecord(v, t, team, found);
  if (!found) return std::nullopt;
  if (MemberSlot(team, v.record.PlayerName) < 0) {
    Notice(v, WhiteOnBlue(v), kNotMember);
    return std::nullopt;
  }
  v.door.NewLines(1);
  const std::string password = AskPassword(v);
  if (!PasswordMatches(team, password)) {
    Notice(v, c.bgRed + c.blue, " Password INCORRECT! ");
    return std::nullopt;
  }
  Notice(v, c.bgRed + c.blue, " Password Accepted ");
  // Read once more, as it stands now: the caller may have left the team on
  // another node meanwhile.
  ReadTeamRecord(v, t, team, found);
  if (!found) return std::nullopt;
  if (MemberSlot(team, v.record.PlayerName) < 0 || !PasswordMatches(team, password)) {
    Notice(v, WhiteOnBlue(v), kNotMember);
    return std::nullopt;
  }
  return team;
}

void ShowMembers(Visit& v, const TeamRecord& team) {
  const door::ColourCodes& c = v.c();
  v.door.NewLines(1);
  v.door.PrintLine(WhiteOnBlue(v) + " " + Shown(gamefiles::Trimmed(team.TeamName)) + " ");
  BlackLine(v);
  for (std::size_t i = 0; i < team.Members.size(); ++i) {
    v.door.PrintLine(c.magenta + std::to_string(i + 1) + ". " + c.yellow + Shown(team.Members[i]));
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
  if (static_cast<double>(slot) != value || name == kOpenSlot) {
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
  RosterChoice choice = TeamRoster(v, " There are no teams? You must Start your own. ");
  if (choice.team == 0) return choice.next;
  std::optional<TeamRecord> team = TeamWithPassword(v, choice.team);
  if (!team) return Next::TeamMenu;
  ShowMembers(v, *team);
  std::optional<std::string> chosen = ChooseTeammate(v, *team);
  if (!chosen) return Next::TeamMenu;
  const std::string& mateName = *chosen;

  // The visit so far is saved first, and the teammate read into a record of
  // his own, in the same open.
  PlayerRecord mate;
  bool found = false;
  WithRetry(v, [&] {
    PrepareCallerRecord(v);  // after a new mystery was taken up, if one was
    RecordFile players;
    Status status = OpenPlayers(players);
    if (!status.ok()) return status;
    status = StoreCallerRecord(v, players);
    if (!status.ok()) return status;
    return FindPlayerRecord(players, mateName, mate, found);
  });
  if (!found) return Next::TeamMenu;
  ShowNotebookScreen(v, mate.Notebook, mate.BloodVertical, mate.BloodHorizontal);
  v.door.NewLines(1);
  std::string key = v.door.AskKey(
      "Would you like to add " + Shown(mateName) + "'s data to your notebook {Y/N)", "YN");
  if (key != "Y") {
    v.door.NewLines(1);
    return Next::TeamMenu;
  }
  MergeNotebook(v.record, mate);
  WithRetry(v, [&] {
    RecordFile players;
    Status status = OpenPlayers(players);
    if (!status.ok()) return status;
    return StoreCallerRecord(v, players);
  });
  v.door.NewLines(2);
  v.door.PrintLine(v.c().magenta + "OK, " + Shown(mateName) +
                   "'s Data has been added to your Notebook.");
  v.door.NewLines(1);
  Pause(v);
  return Next::TeamMenu;
}

}  // namespace game::teams
