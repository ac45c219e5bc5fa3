#include "game/team_roster.h"

#include <cstdint>
#include <span>
#include <vector>

#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "game/message_files.h"

namespace game::teams {

using gamefiles::RecordFile;
using gamefiles::Sharing;
using gamefiles::Status;
using gamefiles::TeamRecord;

namespace {

constexpr int kNumberField = 3;
constexpr int kPasswordField = 6;

// A team number as typed: valid from 1 to the number of records, then
// rounded half to even; 0 when not valid.
int TeamNumber(std::string_view answer, std::size_t records) {
  double value = door::LeadingValue(answer);
  if (!(value >= 1 && value <= static_cast<double>(records))) return 0;
  return static_cast<int>(door::RoundHalfEven(value));
}

}  // namespace

Status ReadAllTeams(RecordFile& file, Sharing sharing, std::vector<TeamRecord>& teams) {
  teams.clear();
  bool present = false;
  Status status = OpenRecordsIfPresent(kTeamFile, TeamRecord::kSize, sharing, file, present);
  if (!status.ok() || !present) return status;
  for (std::size_t n = 1; n <= file.Count(); ++n) {
    TeamRecord team;
    bool found = false;
    status = ReadTeam(file, static_cast<int>(n), team, found);
    if (!status.ok()) return status;
    if (!found) break;
    teams.push_back(team);
  }
  return Status::Ok();
}

RosterChoice TeamRoster(Visit& v, Sharing sharing, std::string_view noTeamsText) {
  const door::ColourCodes& c = v.c();
  RecordFile file;
  std::vector<TeamRecord> teams;
  WithRetry(v, [&] { return ReadAllTeams(file, sharing, teams); });
  v.door.PrintLine(c.bgWhite + c.yellow + " Team Roster ");
  BlackLine(v);
  // A fresh mystery leaves a placeholder in record 1; no file, or an empty
  // one, has no teams either.
  if (teams.empty() || teams.front().IsPlaceholder()) {
    Notice(v, c.bgGreen + c.blue, noTeamsText);
    return {0, Next::TeamMenu};
  }
  for (std::size_t i = 0; i < teams.size(); ++i) {
    if (teams[i].TeamId == 0) continue;
    v.door.PrintLine(c.yellow + " " + std::to_string(i + 1) + ". " + c.green + teams[i].TeamName);
  }
  v.door.NewLines(1);
  std::string answer =
      v.door.InputLine(c.yellow + "Please choose a team NUMBER ", WhiteOnBlue(v), kNumberField);
  int team = TeamNumber(answer, teams.size());
  return {team, Next::MainLoop};
}

Status OpenTeam(RecordFile& file, int n, TeamRecord& team, bool& found) {
  found = false;
  Status status = RecordFile::Open(kTeamFile, TeamRecord::kSize, Sharing::Exclusive, false, file);
  if (!status.ok()) return status;
  return ReadTeam(file, n, team, found);
}

Status ReadTeam(const RecordFile& file, int n, TeamRecord& team, bool& found) {
  std::vector<std::uint8_t> bytes;
  Status status = file.Read(static_cast<std::size_t>(n), bytes, found);
  if (status.ok() && found) {
    team = TeamRecord::Decode(std::span<const std::uint8_t, TeamRecord::kSize>(bytes));
  }
  return status;
}

Status WriteTeam(RecordFile& file, int n, const TeamRecord& team) {
  std::vector<std::uint8_t> bytes(TeamRecord::kSize);
  team.Encode(std::span<std::uint8_t, TeamRecord::kSize>(bytes));
  return file.Write(static_cast<std::size_t>(n), bytes);
}

int MemberSlot(const TeamRecord& team, const std::string& playerName) {
  std::string name = gamefiles::Trimmed(playerName);
  for (std::size_t i = 0; i < team.Members.size(); ++i) {
    if (gamefiles::Trimmed(team.Members[i]) == name) return static_cast<int>(i);
  }
  return -1;
}

bool PasswordMatches(const TeamRecord& team, std::string_view typed) {
  return door::Upper(gamefiles::Trimmed(team.TeamPassword)) == door::Upper(typed);
}

std::string AskPassword(Visit& v) {
  return v.door.InputSecret(v.c().yellow + "Please enter PASSWORD ", WhiteOnBlue(v),
                            kPasswordField);
}

std::string WhiteOnBlue(const Visit& v) { return v.c().bgBlue + v.c().white; }

void BlackLine(Visit& v) { v.door.PrintLine(v.c().bgBlack); }

void Pause(Visit& v) {
  ContinuePrompt(v);
  v.door.NewLines(1);
}

void Notice(Visit& v, const std::string& colours, std::string_view text) {
  v.door.NewLines(1);
  v.door.PrintLine(colours + std::string(text));
  BlackLine(v);
  Pause(v);
}

}  // namespace game::teams
