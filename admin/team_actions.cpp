/*
 * Changes one team's record in TEAMS.DAT and, for a deletion, the players whose records point to
 * that team. The public functions share one path: reset the result, take the files into a FileSet,
 * find the team by number or name, stage the edits in that set, and Commit last. An error on the
 * way returns before Commit. The edits go by the record number that FindTeam leaves in the result,
 * so the search has to come first.
 */
#include "admin/team_actions.h"

#include <cctype>
#include <span>

#include "admin/display_text.h"
#include "admin/file_edits.h"
#include "door/text.h"
#include "gamefiles/records.h"

namespace admin {

namespace {

using gamefiles::FileSet;
using gamefiles::PlayerRecord;
using gamefiles::Status;
using gamefiles::TeamRecord;

constexpr std::size_t kTeamSize = TeamRecord::kSize;
constexpr std::size_t kTeamNameWidth = 50, kPasswordWidth = 6;

// The fixed-size span is built from the pointer alone, so `bytes` must hold at least kTeamSize
// bytes.
TeamRecord DecodeTeam(std::span<const std::uint8_t> bytes) {
  return TeamRecord::Decode(std::span<const std::uint8_t, kTeamSize>(bytes.data(), kTeamSize));
}

// Both tests must pass, so a free record cannot be found by FindTeam, not even by its number.
bool HoldsTeam(const TeamRecord& team) { return team.TeamId != 0 && !team.IsPlaceholder(); }

// Nine digits at most, so that 999999999 still fits the result of std::stoul where unsigned long
// has 32 bits. A longer run of digits is looked up as a name.
bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char ch : text) {
    // The cast matters: isdigit is undefined for the negative values a signed char can hold.
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

// The record of the team named by number or by name (letter case and
// trailing blanks ignored); Failed when no team is there.
Status FindTeam(const FileSet& set, const std::string& which, TeamResult& result) {
  // Zero means not found, here and after the visit, so the text "0" never names a team.
  result.record = 0;
  const bool byNumber = AllDigits(which);
  const std::size_t wanted = byNumber ? std::stoul(which) : 0;
  const std::string key = door::Upper(door::TrimRight(which));
  Status status = VisitRecords(set, "TEAMS.DAT", kTeamSize, [&](std::size_t n, std::span<const std::uint8_t> bytes) {
    // The first match wins; the callback cannot stop the visit, so it passes over the later
    // records.
    if (result.record != 0) return;
    TeamRecord team = DecodeTeam(bytes);
    if (!HoldsTeam(team)) return;
    // The two ways do not mix: "12" matches record 12 only, even if some other team is called 12.
    if (byNumber ? n == wanted : door::Upper(door::TrimRight(team.TeamName)) == key) {
      result.record = n;
      result.name = door::TrimRight(team.TeamName);
    }
  });
  if (!status.ok()) return status;
  if (result.record == 0) {
    return Status::Failed("", byNumber ? "no team in record " + which + " of TEAMS.DAT"
                                       : "no team named \"" + ShownText(which) + "\" in TEAMS.DAT");
  }
  return Status::Ok();
}

// Takes the files and finds the team; the files stay taken in `set`.
Status TakeTeam(const std::vector<std::string>& names, const std::string& which, const Patience& patience, FileSet& set,
                TeamResult& result) {
  Status status = TakeFiles(names, patience, set);
  if (status.ok()) status = FindTeam(set, which, result);
  return status;
}

// Changes record `number` of TEAMS.DAT through `change` and stages it.
Status EditTeam(FileSet& set, std::size_t number, const std::function<void(TeamRecord&, bool apply)>& change) {
  bool changed = false;
  return EditRecords(set, "TEAMS.DAT", kTeamSize, [&](std::size_t n, std::span<std::uint8_t> bytes, bool apply) {
    // Only the wanted record is decoded and reported as changed.
    if (n != number) return false;
    auto record = std::span<std::uint8_t, kTeamSize>(bytes.data(), kTeamSize);
    TeamRecord team = TeamRecord::Decode(record);
    // `apply` is handed on for a change that also touches something outside the record, such as a
    // counter.
    change(team, apply);
    team.Encode(record);
    return true;
  }, changed);
}

// 32 characters, without I, O, 0 and 1, which are easily confused when read aloud or copied.
const char kPasswordCharacters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

}  // namespace

Status DeleteTeam(const std::string& which, const Patience& patience, TeamResult& result) {
  result = TeamResult{};
  FileSet set;
  Status status = TakeTeam({"TEAMS.DAT", "players.dat"}, which, patience, set, result);
  if (!status.ok()) return status;
  status = EditTeam(set, result.record, [&](TeamRecord& team, bool apply) {
    for (const std::string& slot : team.Members) {
      // A slot reading OPEN has no member. Counting only when `apply` is set keeps a call without
      // it from adding the same members again.
      if (apply && door::TrimRight(slot) != "OPEN") ++result.members;
    }
    // The record is free for the next team founded, as a new mystery
    // leaves it; its reserved bytes stay.
    TeamRecord placeholder = TeamRecord::Placeholder();
    placeholder.Reserved208 = team.Reserved208;
    team = placeholder;
  });
  if (!status.ok()) return status;
  // A player's TeamNumber names the team joined last; it must not name a
  // team that is gone, nor the next team founded in its record.
  bool changed = false;
  status = EditRecords(set, "players.dat", PlayerRecord::kSize, [&](std::size_t, std::span<std::uint8_t> bytes, bool) {
    auto record = std::span<std::uint8_t, PlayerRecord::kSize>(bytes.data(), PlayerRecord::kSize);
    PlayerRecord player = PlayerRecord::Decode(record);
    // Players are matched by their own TeamNumber and not by the team's member slots, so a member
    // who has since joined another team keeps that number.
    if (player.TeamNumber != static_cast<int16_t>(result.record)) return false;
    player.TeamNumber = 0;
    player.Encode(record);
    return true;
  }, changed);
  if (!status.ok()) return status;
  // Both files are in the one set, so this single call comes after the team and the players have
  // been staged.
  return set.Commit();
}

Status RenameTeam(const std::string& which, const std::string& newName, const Patience& patience, TeamResult& result) {
  result = TeamResult{};
  if (newName.size() > kTeamNameWidth) return Status::Failed("", "a team's name holds at most 50 characters");
  if (door::TrimRight(newName) == "NOTHING") {
    return Status::Failed("", "NOTHING marks a free team record and cannot be a team's name");
  }
  FileSet set;
  Status status = TakeTeam({"TEAMS.DAT"}, which, patience, set, result);
  if (!status.ok()) return status;
  // The game refuses a name that some record has in any letter case.
  const std::string key = door::Upper(door::TrimRight(newName));
  std::size_t taken = 0;
  status = VisitRecords(set, "TEAMS.DAT", kTeamSize, [&](std::size_t n, std::span<const std::uint8_t> bytes) {
    // The team's own record is skipped, so "night owls" can become "Night Owls". Free records are
    // compared too, because HoldsTeam is not asked here.
    if (taken == 0 && n != result.record && door::Upper(door::TrimRight(DecodeTeam(bytes).TeamName)) == key) taken = n;
  });
  if (!status.ok()) return status;
  if (taken != 0) {
    return Status::Failed("", "record " + std::to_string(taken) + " of TEAMS.DAT already has the name \"" +
                                  ShownText(door::TrimRight(newName)) + "\"");
  }
  status = EditTeam(set, result.record, [&](TeamRecord& team, bool) { team.TeamName = newName; });
  if (!status.ok()) return status;
  return set.Commit();
}

Status SetTeamPassword(const std::string& which, const std::string& password, gamefiles::RandomSource& random,
                       const Patience& patience, TeamResult& result) {
  result = TeamResult{};
  // Upper case first, so the checks below and the caller's copy see the text that is stored. An
  // empty password passes both checks and is drawn afterwards.
  std::string stored = door::Upper(password);
  if (stored.size() > kPasswordWidth) return Status::Failed("", "a team's password holds at most 6 characters");
  for (char ch : stored) {
    // A byte above 127 is refused either way: as a signed char it is negative and fails the first
    // test, as an unsigned one it fails the second.
    if (ch <= ' ' || ch > '~') return Status::Failed("", "a team's password holds letters, digits and signs, no blanks");
  }
  if (stored.empty()) {
    for (std::size_t i = 0; i < kPasswordWidth; ++i) {
      // sizeof counts the closing NUL, so the draw is out of 32; the 1 taken off turns a draw from
      // 1 to 32 into an index from 0 to 31.
      stored += kPasswordCharacters[random.Draw(sizeof kPasswordCharacters - 1) - 1];
    }
  }
  FileSet set;
  Status status = TakeTeam({"TEAMS.DAT"}, which, patience, set, result);
  if (!status.ok()) return status;
  status = EditTeam(set, result.record, [&](TeamRecord& team, bool) { team.TeamPassword = stored; });
  if (!status.ok()) return status;
  // The caller learns a drawn password only from here.
  result.password = stored;
  return set.Commit();
}

}  // namespace admin
