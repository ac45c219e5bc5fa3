#include "nightly/nightly.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "door/colours.h"
#include "door/text.h"
#include "gamefiles/bulletins.h"
#include "gamefiles/child_program.h"
#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/records.h"

namespace nightly {

namespace {

using gamefiles::Status;

// Positions 0 to 11 of a House Detective list; lines past them are ignored.
constexpr std::size_t kListPositions = 12;

// The door's table clears without moving the cursor; nightly starts at the top.
constexpr const char* kCursorHome = "\x1b[H";

// A number as text with its sign position: a blank before a positive one.
std::string SignedNumberText(float value) {
  char digits[32];
  if (std::fabs(value) < 1e7f && value == std::trunc(value)) {
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  } else {
    std::snprintf(digits, sizeof digits, "%.7G", static_cast<double>(value));
  }
  return (value < 0 ? "" : " ") + std::string(digits);
}

int Report(Environment& env, const Status& status) {
  env.out.flush();
  env.err << "nightly: " << status.file << ": " << status.reason << "\n";
  env.err.flush();
  return 1;
}

// Step 2: the day value read (the last day played) comes back in `day`.
Status AdvanceDay(Environment& env, float& day) {
  env.out << "Checking for Idle Players!\n";
  std::vector<std::string> items;
  Status status = gamefiles::ReadItems("count.dat", 1, items);
  if (!status.ok()) return status;
  day = static_cast<float>(door::LeadingValue(items[0]));
  return gamefiles::WriteLines("count.dat", {SignedNumberText(day + 1)});
}

// One note a day older: 1 to 3 count up, 4 is deleted (reported), and a
// record already at 0 stays free.
void AgeMessage(std::span<std::uint8_t, gamefiles::MessageRecord::kSize> record, std::size_t number,
                Environment& env) {
  gamefiles::MessageRecord message = gamefiles::MessageRecord::Decode(record);
  switch (message.DaysOnSystem) {
    case 1:
    case 2:
    case 3:
      ++message.DaysOnSystem;
      break;
    case 4:
      message.DaysOnSystem = 0;
      message.Recipient = gamefiles::kFreeMarker;
      env.out << "Deleting Message number " << number << "  Over Four days old...\n";
      break;
    case 0:
      message.Recipient = gamefiles::kFreeMarker;
      break;
    default:
      break;
  }
  message.Encode(record);
}

// Step 3, under the exclusive lock for the whole pass; the aged file
// replaces the old one whole, so a kill leaves one or the other.
Status AgeMessages(Environment& env) {
  env.out << "Cleaning up message files.\n";
  gamefiles::LockedFile file;
  Status status = gamefiles::LockedFile::Open("MESSAGES.DAT", gamefiles::Sharing::Exclusive, true, file);
  if (!status.ok()) return status;
  // A full file is ten megabytes: it is aged a slice at a time into its
  // replacement, never held whole.
  constexpr std::size_t kSize = gamefiles::MessageRecord::kSize;
  constexpr std::size_t kSliceRecords = 512;
  gamefiles::Replacement aged;
  status = file.BeginReplace(aged);
  if (!status.ok()) return status;
  std::vector<std::uint8_t> slice(kSize * kSliceRecords);
  std::uint64_t offset = 0;
  std::size_t number = 0;
  for (;;) {
    std::size_t got = 0;
    status = file.ReadAt(offset, slice, got);
    if (!status.ok()) return status;
    if (got == 0) break;
    for (std::size_t at = 0; at + kSize <= got; at += kSize) {
      ++number;
      std::span<std::uint8_t, kSize> record(slice.data() + at, kSize);
      AgeMessage(record, number, env);
    }
    // A torn last record (never written by the game) is kept as it is.
    status = aged.Append(std::string_view(reinterpret_cast<const char*>(slice.data()), got));
    if (!status.ok()) return status;
    offset += got;
    if (got < slice.size()) break;
  }
  return aged.Commit();
}

// Entry k of a list read from position 0; empty where the list is short.
std::string Entry(const std::vector<std::string>& list, int k) {
  auto at = static_cast<std::size_t>(k);
  return at < list.size() && at < kListPositions ? list[at] : std::string();
}

// Exact comparison; a missing entry never hits, even a garbled empty solution.
bool Hits(const std::string& entry, const std::string& answer) {
  return !entry.empty() && entry == answer;
}

// Step 4; `won` tells whether both draws hit.
Status DetectiveGuess(Environment& env, bool& won) {
  won = false;
  env.out << "House Detective takes his turn\n";
  std::vector<std::string> solution, suspects, weapons;
  Status status = gamefiles::ReadItems("accuse.dat", 3, solution);
  if (!status.ok()) return status;
  status = gamefiles::ReadAllItems("suspect.dat", suspects);
  if (!status.ok()) return status;
  status = gamefiles::ReadAllItems("weapon.dat", weapons);
  if (!status.ok()) return status;
  if (!Hits(Entry(weapons, env.random.Draw(10)), solution[0])) return Status::Ok();
  if (!Hits(Entry(suspects, env.random.Draw(10)), solution[1])) return Status::Ok();
  won = true;
  return Status::Ok();
}

// Step 5.
Status DetectiveWins(Environment& env, float day) {
  env.out << "\nHouse Detective Wins Again!!!!\n\nWill restart a new game of Sleuther!\n\n";
  door::LocalTime now = env.clock.Now();
  Status status = gamefiles::AppendLine(
      "fame.dat", "House Detective " + door::DateText(now) + " " + door::TimeText(now));
  if (!status.ok()) return status;
  now = env.clock.Now();
  std::string days = std::to_string(static_cast<long long>(day));
  status = gamefiles::WriteLines(
      "lastwin.dat", {" The House Detective won the last game on " + door::DateText(now) + " at " +
                      door::TimeText(now) + " in " + days + " days."});
  if (!status.ok()) return status;
  env.out.flush();  // the restart program shares the screen
  // Nobody depends on the outcome: a failed generator leaves the old
  // mystery in play, so the sysop is told and the run still completes.
  Status restarted = env.runRestart ? env.runRestart() : RunRestartProgram();
  if (!restarted.ok()) {
    env.err << "nightly: " << restarted.file << ": " << restarted.reason << "\n";
    env.err.flush();
  }
  return Status::Ok();
}

}  // namespace

Status RunRestartProgram() {
  std::string path = gamefiles::FindRestartProgram();
  if (path.empty()) return Status::Failed("restart", "program not found");
  gamefiles::ChildOutcome outcome = gamefiles::RunAndWait(path);
  if (!outcome.ok()) return Status::Failed("restart", outcome.Summary(path));
  return Status::Ok();
}

int RunNightly(Environment& env) {
  if (env.clearScreen) env.out << door::ColourCodes::Ansi().clearScreen << kCursorHome;
  env.out << "Sleuther Nightly Cycle Program.\n"
             "NIGHTLY.EXE Version 4.01.\n"
             "Must be run once per day to insure Sleuther runs properly.\n"
             "\n"
             "* WORKING * Please stand by.........\n";
  float day = 0;
  Status status = AdvanceDay(env, day);
  if (!status.ok()) return Report(env, status);
  status = AgeMessages(env);
  if (!status.ok()) return Report(env, status);
  bool won = false;
  status = DetectiveGuess(env, won);
  if (!status.ok()) return Report(env, status);
  if (won) {
    status = DetectiveWins(env, day);
    if (!status.ok()) return Report(env, status);
  }
  if (!env.bulletinsDir.empty()) {
    status = gamefiles::WriteBulletins(env.bulletinsDir);
    if (!status.ok()) return Report(env, status);
  }
  env.out << "Sleuther Maintenance has succsessfully run!\n";
  env.out.flush();
  return 0;
}

}  // namespace nightly
