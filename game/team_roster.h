// What the team operations share: TEAMS.DAT's records, the roster from which
// a team is chosen by number, membership and password checks, and the
// pieces of their screens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/visit.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/record_file.h"
#include "gamefiles/records.h"
#include "gamefiles/status.h"

namespace game::teams {

inline constexpr const char* kTeamFile = "TEAMS.DAT";

// Where a team operation goes when it is done.
enum class Next { TeamMenu, MainLoop };

// The numbered list of teams and the caller's choice. `team` is the chosen
// record number, or 0 when none was chosen and the operation goes to `next`.
struct RosterChoice {
  int team = 0;
  Next next = Next::TeamMenu;
};
RosterChoice TeamRoster(Visit& v, gamefiles::Sharing sharing, std::string_view noTeamsText);

// Opens TEAMS.DAT under `sharing` and reads every record; a missing file
// has none. The file stays open.
gamefiles::Status ReadAllTeams(gamefiles::RecordFile& file, gamefiles::Sharing sharing,
                               std::vector<gamefiles::TeamRecord>& teams);
// Opens TEAMS.DAT exclusively and reads record n; `found` is false when the
// file holds no such record. The file stays open for the write.
gamefiles::Status OpenTeam(gamefiles::RecordFile& file, int n, gamefiles::TeamRecord& team,
                           bool& found);
gamefiles::Status ReadTeam(const gamefiles::RecordFile& file, int n, gamefiles::TeamRecord& team,
                           bool& found);
gamefiles::Status WriteTeam(gamefiles::RecordFile& file, int n, const gamefiles::TeamRecord& team);

// The slot (0 to 4) that holds the player's name, both without trailing
// blanks and compared exactly; -1 when none does.
int MemberSlot(const gamefiles::TeamRecord& team, const std::string& playerName);
bool PasswordMatches(const gamefiles::TeamRecord& team, std::string_view typed);
// "Please enter PASSWORD ", echoed masked.
std::string AskPassword(Visit& v);

std::string WhiteOnBlue(const Visit& v);
void BlackLine(Visit& v);
// ContinuePrompt and the empty line after it.
void Pause(Visit& v);
// An empty line, `text` after `colours`, a black line and the pause.
void Notice(Visit& v, const std::string& colours, std::string_view text);

// team_notebook.cpp: a teammate's notebook, shown and merged into the
// caller's.
Next CheckTeammateNotebook(Visit& v);

}  // namespace game::teams
