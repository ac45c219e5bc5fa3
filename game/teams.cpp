// The team menu and the team operations that change TEAMS.DAT: joining,
// founding, leaving, and the listing of every team with its members.
//
// Nothing is held while the caller answers (see team_roster.h): joining and
// leaving read the team, ask for the password with the file let go, and then
// check and write the record in one exclusive open. Founding checks the name
// and writes the new team in one open. Every screen is shown with the file
// closed.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "game/message_text.h"
#include "game/record_batches.h"
#include "game/team_roster.h"
#include "gamefiles/record_file.h"

namespace game {
namespace teams {
namespace {

using gamefiles::RecordFile;
using gamefiles::Sharing;
using gamefiles::Status;
using gamefiles::TeamRecord;

constexpr int kTeamNameField = 50;
constexpr int kPasswordField = 6;
constexpr std::size_t kTeamsPerPass = 64;
// The name of a placeholder record; a team by that name would be taken for
// one and written over by the next team founded.
constexpr const char* kPlaceholderName = "NOTHING";

const char* const kAlreadyMember = " Sorry, you are already a member of this team. ";
const char* const kFiveMembers = " Sorry that Team already has five members. ";
const char* const kNotMember = " Sorry, you are NOT a member of this team. ";

TeamRecord Decoded(std::span<const std::uint8_t> bytes) {
  return TeamRecord::Decode(
      std::span<const std::uint8_t, TeamRecord::kSize>(bytes.data(), TeamRecord::kSize));
}

void WrongPassword(Visit& v) {
  v.door.NewLines(1);
  v.door.PrintLine(v.c().bgRed + v.c().white + " Sorry, that PASSWORD is INCORRECT! ");
  BlackLine(v);
  v.door.NewLines(1);
  Pause(v);
}

void PasswordAccepted(Visit& v, std::string_view news, const TeamRecord& team) {
  const door::ColourCodes& c = v.c();
  v.door.NewLines(1);
  v.door.PrintLine(c.bgBlue + c.white + " Password Accepted...... ");
  BlackLine(v);
  v.door.PrintLine(c.cyan + std::string(news) + c.magenta + Shown(team.TeamName));
  v.door.NewLines(1);
  Pause(v);
}

// What a join or a leave finds in the team record; judged once before the
// password and again, on the record as it stands, before the write.
enum class Verdict { Go, AlreadyMember, Full, NotMember, WrongPassword };

Verdict JudgeJoin(const TeamRecord& team, const std::string& name) {
  if (MemberSlot(team, name) >= 0) return Verdict::AlreadyMember;
  if (FirstOpenSlot(team) < 0) return Verdict::Full;
  return Verdict::Go;
}

Verdict JudgeLeave(const TeamRecord& team, const std::string& name) {
  return MemberSlot(team, name) >= 0 ? Verdict::Go : Verdict::NotMember;
}

void Tell(Visit& v, Verdict verdict) {
  switch (verdict) {
    case Verdict::AlreadyMember: Notice(v, WhiteOnBlue(v), kAlreadyMember); break;
    case Verdict::Full: Notice(v, WhiteOnBlue(v), kFiveMembers); break;
    case Verdict::NotMember: Notice(v, WhiteOnBlue(v), kNotMember); break;
    case Verdict::WrongPassword: WrongPassword(v); break;
    case Verdict::Go: break;
  }
}

using Judge = Verdict (*)(const TeamRecord&, const std::string&);
using Apply = void (*)(TeamRecord&, const std::string&);

void TakeOpenSlot(TeamRecord& team, const std::string& name) {
  team.Members[static_cast<std::size_t>(FirstOpenSlot(team))] = name;
}

void OpenOwnSlot(TeamRecord& team, const std::string& name) {
  team.Members[static_cast<std::size_t>(MemberSlot(team, name))] = kOpenSlot;
}

// The steps join and leave share: the team read, judged, the password asked
// with nothing held, then the record read again under the exclusive lock,
// judged again and changed by `apply`. The team as written, or none when
// the operation ended with a notice.
std::optional<TeamRecord> ChangeMembership(Visit& v, int t, Judge judge, Apply apply) {
  const std::string& name = v.record.PlayerName;
  TeamRecord team;
  bool found = false;
  ReadTeamRecord(v, t, team, found);
  if (!found) return std::nullopt;
  Verdict verdict = judge(team, name);
  if (verdict != Verdict::Go) {
    Tell(v, verdict);
    return std::nullopt;
  }
  v.door.NewLines(1);
  const std::string typed = AskPassword(v);
  if (!PasswordMatches(team, typed)) {
    Tell(v, Verdict::WrongPassword);
    return std::nullopt;
  }
  ChangeTeamRecord(v, t, [&](TeamRecord& now) {
    verdict = judge(now, name);
    if (verdict == Verdict::Go && !PasswordMatches(now, typed)) verdict = Verdict::WrongPassword;
    if (verdict != Verdict::Go) return false;
    apply(now, name);
    team = now;
    return true;
  }, found);
  if (!found) return std::nullopt;
  if (verdict != Verdict::Go) {
    Tell(v, verdict);
    return std::nullopt;
  }
  return team;
}

Next JoinTeam(Visit& v) {
  RosterChoice choice =
      TeamRoster(v, " There are no teams available to join. You must Start your own. ");
  if (choice.team == 0) return choice.next;
  const int t = choice.team;
  std::optional<TeamRecord> joined = ChangeMembership(v, t, JudgeJoin, TakeOpenSlot);
  if (!joined) return Next::TeamMenu;
  v.record.TeamNumber = static_cast<int16_t>(t);
  PasswordAccepted(v, "You are now a member of team ", *joined);
  return Next::TeamMenu;
}

Next LeaveTeam(Visit& v) {
  RosterChoice choice = TeamRoster(v, " There are no TEAMS!?. ");
  if (choice.team == 0) return choice.next;
  const int t = choice.team;
  std::optional<TeamRecord> left = ChangeMembership(v, t, JudgeLeave, OpenOwnSlot);
  if (!left) return Next::TeamMenu;
  // Nothing reads the field; it keeps the number of the team last dealt
  // with, as joining does.
  v.record.TeamNumber = static_cast<int16_t>(t);
  PasswordAccepted(v, "You are now no longer a member of team ", *left);
  return Next::TeamMenu;
}

enum class Founding { Created, NameInUse, NoRoom };

// The name check, the choice of record and the write, in one exclusive open:
// the lowest placeholder takes the team, else a record after the last one.
Status FoundTeam(TeamRecord team, Founding& outcome) {
  outcome = Founding::NameInUse;
  RecordFile file;
  Status status = RecordFile::Open(kTeamFile, TeamRecord::kSize, Sharing::Exclusive, true, file);
  if (!status.ok()) return status;
  const std::string wanted = door::Upper(team.TeamName);
  const std::size_t count = file.Count();
  std::size_t slot = 0;
  TeamRecord reused;
  gamefiles::RecordScanner scanner(file, kTeamsPerPass);
  std::span<const std::uint8_t> bytes;
  while (scanner.Next(bytes)) {
    TeamRecord stored = Decoded(bytes);
    if (door::Upper(gamefiles::Trimmed(stored.TeamName)) == wanted) return Status::Ok();
    if (slot == 0 && stored.IsPlaceholder()) {
      slot = scanner.number();
      reused = stored;
    }
  }
  if (!scanner.status().ok()) return scanner.status();
  if (slot == 0) slot = count + 1;
  if (slot > static_cast<std::size_t>(kMostTeams)) {
    outcome = Founding::NoRoom;
    return Status::Ok();
  }
  if (slot <= count) team.Reserved208 = reused.Reserved208;  // carried over; a new record's are zero
  team.TeamId = static_cast<int16_t>(slot);
  std::vector<std::uint8_t> out(TeamRecord::kSize);
  team.Encode(std::span<std::uint8_t, TeamRecord::kSize>(out));
  status = file.Write(slot, out);
  if (status.ok()) outcome = Founding::Created;
  return status;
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

  const char* const nameInUse = " That Team Name is being used? Please check listings ";
  if (door::Upper(gamefiles::Trimmed(name)) == kPlaceholderName) {
    Notice(v, c.bgRed + c.white, nameInUse);
    return Next::TeamMenu;
  }
  TeamRecord team;
  team.TeamName = name;
  team.TeamPassword = password;
  team.Members.fill(kOpenSlot);
  team.Members[0] = v.record.PlayerName;
  Founding outcome = Founding::NameInUse;
  WithRetry(v, [&] { return FoundTeam(team, outcome); });
  if (outcome == Founding::NameInUse) {
    Notice(v, c.bgRed + c.white, nameInUse);
    return Next::TeamMenu;
  }
  if (outcome == Founding::NoRoom) {
    Notice(v, c.bgRed + c.white, " Sorry, there is no room for more Teams. ");
    return Next::TeamMenu;
  }
  v.door.NewLines(1);
  v.door.PrintLine(c.yellow + "Team " + c.white + name + c.yellow + " has been created.");
  v.door.NewLines(1);
  Pause(v);
  return Next::TeamMenu;
}

Next ListTeamsAndPlayers(Visit& v) {
  const door::ColourCodes& c = v.c();
  // Fewer, larger passes than elsewhere: each pass opens the file anew.
  constexpr std::size_t kTeamsPerListingPass = 256;
  RecordBatches batches(kTeamFile, TeamRecord::kSize, kTeamsPerListingPass);
  {
    // The records are kept as read and decoded one at a time into one
    // record, and a team's two lines go out as one text built in one
    // string: the listing costs no allocation and one call check a team.
    using Stored = std::array<std::uint8_t, TeamRecord::kSize>;
    door::ListOutput list(v.door);
    TeamRecord team;
    std::string text;
    auto append = [&text](const std::string& field) {
      door::AppendWithoutControls(text, gamefiles::TrimmedView(field));
    };
    ShowInBatches<Stored>(
        v, batches, kTeamsPerListingPass,
        [](std::size_t, std::span<const std::uint8_t> bytes) -> std::optional<Stored> {
          Stored stored;
          std::copy(bytes.begin(), bytes.end(), stored.begin());
          return stored;
        },
        [&] {
          v.door.ClearScreen();
          v.door.PrintLine(c.bgMagenta + c.blue + " Teams & Players ");
          v.door.PrintText(c.bgBlack);
        },
        [&](const Stored& stored) {
          team.DecodeFrom(stored);
          text.assign(c.yellow);
          append(team.TeamName);
          text += "\r\n";
          text += c.green;
          append(team.Members[0]);
          for (std::size_t i = 1; i < team.Members.size(); ++i) {
            text += c.yellow;
            text += "/";
            text += c.green;
            append(team.Members[i]);
          }
          text += "\r\n";
          v.door.PrintText(text);
        });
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
