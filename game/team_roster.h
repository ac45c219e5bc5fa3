// What the team operations share: TEAMS.DAT's records, the roster from which
// a team is chosen by number, membership and password checks, and the
// pieces of their screens.
//
// No operation holds TEAMS.DAT (or players.dat) while it waits for the
// caller or shows him anything. A team record is read, the file let go, and
// the caller answers; a change is then made in one exclusive open that reads
// the record as it stands now, checks again what the answer was given for
// (the slot still open, the caller still a member, the password still the
// team's) and writes it, with no wait in between. So two nodes never fill
// one slot, and a caller at a prompt keeps nobody out.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "game/visit.h"
#include "gamefiles/records.h"
#include "gamefiles/status.h"

namespace game::teams {

inline constexpr const char* kTeamFile = "TEAMS.DAT";
inline constexpr const char* kOpenSlot = "OPEN";
// Record numbers are TeamIds, 16-bit numbers: the file holds no more teams.
inline constexpr int kMostTeams = 32767;

// Where a team operation goes when it is done.
enum class Next { TeamMenu, MainLoop };

// The numbered list of teams and the caller's choice. `team` is the chosen
// record number, or 0 when none was chosen and the operation goes to `next`.
struct RosterChoice {
  int team = 0;
  Next next = Next::TeamMenu;
};
RosterChoice TeamRoster(Visit& v, std::string_view noTeamsText);

// Record n as the file holds it now, read under a shared lock that is gone
// on return; `found` is false when the file holds no such record.
void ReadTeamRecord(Visit& v, int n, gamefiles::TeamRecord& team, bool& found);

// One change of record n in one exclusive open, retried while another node
// holds the file: `change` gets the record as it stands and returns whether
// to write it back. `found` is false (and `change` not called) when there is
// no record n.
void ChangeTeamRecord(Visit& v, int n, const std::function<bool(gamefiles::TeamRecord&)>& change,
                      bool& found);

// The slot (0 to 4) that holds the player's name, compared as the player
// lookup compares names; -1 when none does.
int MemberSlot(const gamefiles::TeamRecord& team, std::string_view playerName);
// A slot holding "OPEN" (exact letter case) is free.
bool IsOpenSlot(const std::string& slot);
// The first free slot (0 to 4); -1 when the team is full.
int FirstOpenSlot(const gamefiles::TeamRecord& team);
bool PasswordMatches(const gamefiles::TeamRecord& team, std::string_view typed);
// "Please enter PASSWORD ", echoed masked.
std::string AskPassword(Visit& v);

// A stored text as it is shown: an old record may hold control characters.
std::string Shown(const std::string& field);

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
