// The team menu and the team operations that change TEAMS.DAT: joining,
// founding, leaving, and the listing of every team with its members.
//
// Join and leave hold the file exclusively from reading the team record,
// through the password prompt, to the write, so two nodes never fill the
// same free slot; founding holds it from the name check to the write. Every
// file is closed before the menu shows again.
#include <string>
#include <string_view>
#include <vector>

#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "game/message_text.h"
#include "game/team_roster.h"

namespace game {
namespace teams {
namespace {

using gamefiles::RecordFile;
using gamefiles::Sharing;
using gamefiles::Status;
using gamefiles::TeamRecord;

constexpr int kTeamNameField = 50;
constexpr int kPasswordField = 6;
constexpr const char* kOpenSlot = "OPEN";
// The name of a placeholder record; a team by that name would be taken for
// one and written over by the next team founded.
constexpr const char* kPlaceholderName = "NOTHING";

int FirstOpenSlot(const TeamRecord& team) {
  for (std::size_t i = 0; i < team.Members.size(); ++i) {
    if (gamefiles::Trimmed(team.Members[i]) == kOpenSlot) return static_cast<int>(i);
  }
  return -1;
}

void WrongPassword(Visit& v) {
  v.door.NewLines(1);
  v.door.PrintLine(v.c().bgRed + v.c().white + " Sorry, that PASSWORD is INCORRECT! ");
  BlackLine(v);
  v.door.NewLines(1);
  Pause(v);
}

// Asks for the team's password; a wrong one is told and false comes back.
bool PasswordGiven(Visit& v, const TeamRecord& team) {
  v.door.NewLines(1);
  if (PasswordMatches(team, AskPassword(v))) return true;
  WrongPassword(v);
  return false;
}

void PasswordAccepted(Visit& v, std::string_view news, const TeamRecord& team) {
  const door::ColourCodes& c = v.c();
  v.door.NewLines(1);
  v.door.PrintLine(c.bgBlue + c.white + " Password Accepted...... ");
  BlackLine(v);
  v.door.PrintLine(c.cyan + std::string(news) + c.magenta + team.TeamName);
  v.door.NewLines(1);
  Pause(v);
}

Next JoinTeam(Visit& v) {
  RosterChoice choice = TeamRoster(
      v, Sharing::Exclusive, " There are no teams available to join. You must Start your own. ");
  if (choice.team == 0) return choice.next;
  const int t = choice.team;
  RecordFile file;
  TeamRecord team;
  bool found = false;
  WithRetry(v, [&] { return OpenTeam(file, t, team, found); });
  if (!found) return Next::TeamMenu;
  if (MemberSlot(team, v.record.PlayerName) >= 0) {
    Notice(v, WhiteOnBlue(v), " Sorry, you are already a member of this team. ");
    return Next::TeamMenu;
  }
  int slot = FirstOpenSlot(team);
  if (slot < 0) {
    Notice(v, WhiteOnBlue(v), " Sorry that Team already has five members. ");
    return Next::TeamMenu;
  }
  if (!PasswordGiven(v, team)) return Next::TeamMenu;
  team.Members[static_cast<std::size_t>(slot)] = v.record.PlayerName;
  v.record.TeamNumber = static_cast<int16_t>(t);
  WithRetry(v, [&] { return WriteTeam(file, t, team); });
  file.Close();
  PasswordAccepted(v, "You are now a member of team ", team);
  return Next::TeamMenu;
}

// The record a new team goes into: the lowest placeholder, else the one
// after the last. `nameInUse` when some record already has the name.
Status FindTeamSlot(RecordFile& file, const std::string& name, int& slot, TeamRecord& reused,
                    bool& nameInUse) {
  nameInUse = false;
  slot = 0;
  Status status = RecordFile::Open(kTeamFile, TeamRecord::kSize, Sharing::Exclusive, true, file);
  if (!status.ok()) return status;
  const std::string wanted = door::Upper(name);
  const int count = static_cast<int>(file.Count());
  for (int n = 1; n <= count; ++n) {
    TeamRecord team;
    bool found = false;
    status = ReadTeam(file, n, team, found);
    if (!status.ok()) return status;
    if (!found) break;
    if (door::Upper(gamefiles::Trimmed(team.TeamName)) == wanted) nameInUse = true;
    if (slot == 0 && team.IsPlaceholder()) {
      slot = n;
      reused = team;
    }
  }
  if (slot == 0) slot = count + 1;
  return Status::Ok();
}

Next StartTeam(Visit& v) {
  const door::ColourCodes& c = v.c();
  v.door.NewLines(2);
  std::string name =
      v.door.InputLine(c.yellow + "Please enter Team Name>", WhiteOnBlue(v), kTeamNameField);
  if (HasControlCharacters(name)) {
    Notice(v, c.bgRed + c.white, " Sorry, a Team Name can't carry control characters. ");
    return Next::TeamMenu;
  }
  v.door.NewLines(1);
  std::string password = door::Upper(
      v.door.InputSecret(c.yellow + "Please enter Team Password>", WhiteOnBlue(v), kPasswordField));
  v.door.NewLines(1);

  const std::string nameInUseText = " That Team Name is being used? Please check listings ";
  if (door::Upper(gamefiles::Trimmed(name)) == kPlaceholderName) {
    Notice(v, c.bgRed + c.white, nameInUseText);
    return Next::TeamMenu;
  }
  RecordFile file;
  int slot = 0;
  TeamRecord team = TeamRecord{};
  bool nameInUse = false;
  WithRetry(v, [&] {
    team = TeamRecord{};  // reserved bytes of a new record are zero
    return FindTeamSlot(file, name, slot, team, nameInUse);
  });
  if (nameInUse) {
    Notice(v, c.bgRed + c.white, nameInUseText);
    return Next::TeamMenu;
  }
  team.TeamName = name;
  team.TeamPassword = password;
  team.TeamId = static_cast<int16_t>(slot);
  team.Members.fill(kOpenSlot);
  team.Members[0] = v.record.PlayerName;
  WithRetry(v, [&] { return WriteTeam(file, slot, team); });
  file.Close();

  v.door.NewLines(1);
  v.door.PrintLine(c.yellow + "Team " + c.white + name + c.yellow + " has been created.");
  v.door.NewLines(1);
  Pause(v);
  return Next::TeamMenu;
}

Next LeaveTeam(Visit& v) {
  RosterChoice choice = TeamRoster(v, Sharing::SharedRead, " There are no TEAMS!?. ");
  if (choice.team == 0) return choice.next;
  const int t = choice.team;
  RecordFile file;
  TeamRecord team;
  bool found = false;
  WithRetry(v, [&] { return OpenTeam(file, t, team, found); });
  if (!found) return Next::TeamMenu;
  int slot = MemberSlot(team, v.record.PlayerName);
  if (slot < 0) {
    Notice(v, WhiteOnBlue(v), " Sorry, you are NOT a member of this team. ");
    return Next::TeamMenu;
  }
  if (!PasswordGiven(v, team)) return Next::TeamMenu;
  team.Members[static_cast<std::size_t>(slot)] = kOpenSlot;
  // Nothing reads the field; it keeps the number of the team last dealt
  // with, as joining does.
  v.record.TeamNumber = static_cast<int16_t>(t);
  WithRetry(v, [&] { return WriteTeam(file, t, team); });
  file.Close();
  PasswordAccepted(v, "You are now no longer a member of team ", team);
  return Next::TeamMenu;
}

Next ListTeamsAndPlayers(Visit& v) {
  const door::ColourCodes& c = v.c();
  RecordFile file;
  std::vector<TeamRecord> teams;
  WithRetry(v, [&] { return ReadAllTeams(file, Sharing::SharedRead, teams); });
  v.door.ClearScreen();
  v.door.PrintLine(c.bgMagenta + c.blue + " Teams & Players ");
  v.door.PrintText(c.bgBlack);
  for (const TeamRecord& team : teams) {
    v.door.PrintLine(c.yellow + gamefiles::Trimmed(team.TeamName));
    v.door.PrintText(c.green + gamefiles::Trimmed(team.Members[0]));
    for (std::size_t i = 1; i < team.Members.size(); ++i) {
      v.door.PrintText(c.yellow + "/" + c.green + gamefiles::Trimmed(team.Members[i]));
    }
    v.door.NewLines(1);
  }
  Pause(v);
  return Next::TeamMenu;
}

void ShowTeamMenu(Visit& v) {
  struct Line {
    const char* key;
    const char* rest;
  };
  static constexpr Line kLines[] = {
      {"J", "oin a Team"},
      {"S", "tart a Team"},
      {"C", "heck Teammates Detective NoteBook"},
      {"L", "eave a Team"},
      {"T", "eam/Player Listings"},
      {"Q", "uit to main Menu"},
  };
  const door::ColourCodes& c = v.c();
  v.door.ClearScreen();
  v.door.NewLines(2);
  v.door.PrintLine(WhiteOnBlue(v) + "       Team  Menu      ");
  BlackLine(v);
  for (const Line& line : kLines) {
    v.door.PrintLine(c.green + " (" + c.yellow + line.key + c.green + ")" + c.yellow + "   " +
                     line.key + c.green + line.rest);
  }
  v.door.NewLines(1);
  v.door.PrintLine(WhiteOnBlue(v) + "  Please Choose a key  ");
  BlackLine(v);
}

}  // namespace
}  // namespace teams

void TeamMenu(Visit& v) {
  using teams::Next;
  for (;;) {
    teams::ShowTeamMenu(v);
    std::string key = door::Upper(v.door.WaitKey());
    Next next = Next::MainLoop;
    if (key == "J") {
      next = teams::JoinTeam(v);
    } else if (key == "S") {
      next = teams::StartTeam(v);
    } else if (key == "C") {
      next = teams::CheckTeammateNotebook(v);
    } else if (key == "L") {
      next = teams::LeaveTeam(v);
    } else if (key == "T") {
      next = teams::ListTeamsAndPlayers(v);
    }
    if (next == Next::MainLoop) return;
  }
}

}  // namespace game
