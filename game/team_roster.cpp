/*
 * Lists the teams and lets the caller pick one, then reads or changes single team records and
 * answers questions about their members and password. The number TeamRoster returns is a record
 * number counted from 1, with 0 for no choice, and it is what ReadTeamRecord and ChangeTeamRecord
 * take. Each of those opens the file anew, so a record may differ from what an earlier call saw.
 * The helpers at the end build the coloured notices and pauses shown between these steps.
 */
#include "game/team_roster.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "game/message_files.h"
#include "game/player_name.h"
#include "game/record_batches.h"
#include "gamefiles/record_file.h"

namespace game::teams {

using gamefiles::RecordFile;
using gamefiles::Sharing;
using gamefiles::Status;
using gamefiles::TeamRecord;

namespace {

constexpr int kNumberField = 3;
constexpr int kPasswordField = 6;
constexpr std::size_t kTeamsPerPass = 64;

// A team number as typed: valid from 1 to the number of records, then
// rounded half to even; 0 when not valid.
int TeamNumber(std::string_view answer, std::size_t records) {
  double value = door::LeadingValue(answer);
  // The range is tested before rounding: with 12 records, 12.4 is refused, while 2.5 gives 2 and
  // 3.5 gives 4. The upper bound is a whole number, so rounding can't pass it.
  if (!(value >= 1 && value <= static_cast<double>(records))) return 0;
  return static_cast<int>(door::RoundHalfEven(value));
}

TeamRecord Decoded(std::span<const std::uint8_t> bytes) {
  // The fixed-size span takes the length on trust, so callers must hand over a whole record.
  return TeamRecord::Decode(
      std::span<const std::uint8_t, TeamRecord::kSize>(bytes.data(), TeamRecord::kSize));
}

Status ReadRecord(const RecordFile& file, int n, TeamRecord& team, bool& found) {
  std::vector<std::uint8_t> bytes;
  Status status = file.Read(static_cast<std::size_t>(n), bytes, found);
  // When the record isn't found, `team` keeps what it held before.
  if (status.ok() && found) team = Decoded(bytes);
  return status;
}

Status WriteRecord(RecordFile& file, int n, const TeamRecord& team) {
  std::vector<std::uint8_t> bytes(TeamRecord::kSize);
  team.Encode(std::span<std::uint8_t, TeamRecord::kSize>(bytes));
  return file.Write(static_cast<std::size_t>(n), bytes);
}

}  // namespace

RosterChoice TeamRoster(Visit& v, std::string_view noTeamsText) {
  const door::ColourCodes& c = v.c();
  // A fresh mystery leaves a placeholder in record 1; no file, or an empty
  // one, has no teams either.
  bool noTeams = false;
  RecordBatches batches(kTeamFile, TeamRecord::kSize, kTeamsPerPass);
  {
    door::ListOutput list(v.door);
    ShowInBatches<std::pair<std::size_t, std::string>>(
        v, batches, kTeamsPerPass,
        [&](std::size_t n, std::span<const std::uint8_t> bytes)
            -> std::optional<std::pair<std::size_t, std::string>> {
          TeamRecord team = Decoded(bytes);
          if (n == 1 && team.IsPlaceholder()) {
            noTeams = true;
            batches.Finish();
          }
          // A skipped record still uses up its number: if record 2 has TeamId 0, the list goes
          // from 1 to 3.
          if (noTeams || team.TeamId == 0) return std::nullopt;
          return std::make_pair(n, team.TeamName);
        },
        [&] {
          v.door.PrintLine(c.bgWhite + c.yellow + " Team Roster ");
          BlackLine(v);
        },
        [&](const std::pair<std::size_t, std::string>& listed) {
          v.door.PrintLine(c.yellow + " " + std::to_string(listed.first) + ". " + c.green +
                           Shown(listed.second));
        });
  }
  // A file with only the placeholder still holds a record, so the count alone would not show that
  // there are no teams.
  if (noTeams || batches.count() == 0) {
    Notice(v, c.bgGreen + c.blue, noTeamsText);
    return {0, Next::TeamMenu};
  }
  v.door.NewLines(1);
  std::string answer =
      v.door.InputLine(c.yellow + "Please choose a team NUMBER ", WhiteOnBlue(v), kNumberField);
  // An invalid number gives team 0, and the caller then follows the Next given here.
  return {TeamNumber(answer, batches.count()), Next::MainLoop};
}

void ReadTeamRecord(Visit& v, int n, TeamRecord& team, bool& found) {
  WithRetry(v, [&] {
    // Reset on every try, so a missing file, which ends with an Ok status, leaves it false.
    found = false;
    RecordFile file;
    bool present = false;
    Status status =
        OpenRecordsIfPresent(kTeamFile, TeamRecord::kSize, Sharing::SharedRead, file, present);
    if (!status.ok() || !present) return status;
    return ReadRecord(file, n, team, found);
  });
}

void ChangeTeamRecord(Visit& v, int n, const std::function<bool(TeamRecord&)>& change, bool& found) {
  WithRetry(v, [&] {
    found = false;
    RecordFile file;
    bool present = false;
    Status status =
        OpenRecordsIfPresent(kTeamFile, TeamRecord::kSize, Sharing::Exclusive, file, present);
    if (!status.ok() || !present) return status;
    TeamRecord team;
    status = ReadRecord(file, n, team, found);
    // `change` may run again on a freshly read record after a retry, and must not wait for the
    // caller, as the file is held. When it returns false nothing is written, yet `found` stays
    // true.
    if (!status.ok() || !found || !change(team)) return status;
    return WriteRecord(file, n, team);
  });
}

// Gives an index from 0, or -1 for no member.
int MemberSlot(const TeamRecord& team, std::string_view playerName) {
  const std::string key = NameKey(playerName);
  for (std::size_t i = 0; i < team.Members.size(); ++i) {
    // "OPEN" exactly is a free slot; a player called "Open" is no member of it.
    if (IsOpenSlot(team.Members[i])) continue;
    if (NameKey(team.Members[i]) == key) return static_cast<int>(i);
  }
  return -1;
}

bool IsOpenSlot(const std::string& slot) { return gamefiles::Trimmed(slot) == kOpenSlot; }

int FirstOpenSlot(const TeamRecord& team) {
  for (std::size_t i = 0; i < team.Members.size(); ++i) {
    if (IsOpenSlot(team.Members[i])) return static_cast<int>(i);
  }
  return -1;
}

bool PasswordMatches(const TeamRecord& team, std::string_view typed) {
  // Letter case is ignored, so a stored "Rose" accepts "rOSE".
  return door::Upper(gamefiles::Trimmed(team.TeamPassword)) == door::Upper(typed);
}

std::string AskPassword(Visit& v) {
  return v.door.InputSecret(v.c().yellow + "Please enter PASSWORD ", WhiteOnBlue(v),
                            kPasswordField);
}

std::string Shown(const std::string& field) { return door::WithoutControls(field); }

std::string WhiteOnBlue(const Visit& v) { return v.c().bgBlue + v.c().white; }

void BlackLine(Visit& v) { v.door.PrintLine(v.c().bgBlack); }

void Pause(Visit& v) {
  ContinuePrompt(v);
  v.door.NewLines(1);
}

void Notice(Visit& v, const std::string& colours, std::string_view text) {
  v.door.NewLines(1);
  v.door.PrintLine(colours + std::string(text));
  // Sets the background back to black, so that the notice's colours don't run on into the prompt.
  BlackLine(v);
  Pause(v);
}

}  // namespace game::teams
