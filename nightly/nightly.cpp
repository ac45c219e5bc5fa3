#include "nightly/nightly.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "door/colours.h"
#include "door/text.h"
#include "gamefiles/bulletins.h"
#include "gamefiles/file_set.h"
#include "gamefiles/game_directory.h"
#include "gamefiles/hands.h"
#include "gamefiles/visit_log.h"
#include "gamefiles/child_program.h"
#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/record_file.h"
#include "gamefiles/records.h"

namespace nightly {

namespace {

using gamefiles::FileSet;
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

// What cron mails and the journal shows: the installed name.
constexpr const char* kProgram = "sleuther-nightly";

int Report(Environment& env, const Status& status) {
  env.out.flush();
  env.err << kProgram << ": " << status.file << ": " << status.reason << "\n";
  env.err.flush();
  return 1;
}

// After the commit nothing may undo the day: said, and the run ends well.
void Warn(Environment& env, const Status& status) {
  env.out.flush();
  env.err << kProgram << ": warning: " << status.file << ": " << status.reason << "\n";
  env.err.flush();
}

// The calendar date of a run, as the last-run file holds it.
std::string RunDate(const door::LocalTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

// The date of the last run; "" when there has been none (or it is garbled).
std::string LastRunDate(const std::string& content) {
  std::vector<std::string> items = gamefiles::SplitItems(content);
  return items.empty() ? std::string() : items[0];
}

bool RanOn(const std::string& today) {
  std::vector<std::string> items;
  if (!gamefiles::ReadAllItems(kLastRunFile, items).ok() || items.empty()) return false;
  return items[0] == today;
}

int RefuseSecondRun(Environment& env, const std::string& today) {
  env.out.flush();
  env.err << kProgram << ": already run today (" << today << "); --force runs it again\n";
  env.err.flush();
  return kAlreadyRunToday;
}

// What a run says: the steps' headings, and what is said of the work done,
// shown only once that work is committed.
struct RunLog {
  std::string headings;  // shown whatever happens
  std::string all;       // shown after the commit
  void Heading(const std::string& line) {
    headings += line;
    all += line;
  }
  void Done(const std::string& line) { all += line; }
};

// Step 2: the day value read (the last day played) comes back in `day`.
Status AdvanceDay(FileSet& set, RunLog& log, float& day) {
  log.Heading("Checking for Idle Players!\n");
  const gamefiles::LockedFile& file = set.Current("count.dat");
  if (!file.isOpen()) return Status::Failed(gamefiles::ResolveName("count.dat"), gamefiles::ErrorText(ENOENT));
  std::string content;
  Status status = file.ReadAll(content);
  if (!status.ok()) return status;
  std::vector<std::string> items = gamefiles::SplitItems(content);
  if (items.empty()) return Status::Failed(file.path(), "read past the end of the file");
  day = static_cast<float>(door::LeadingValue(items[0]));
  return set.Stage("count.dat", SignedNumberText(day + 1) + "\r\n");
}

// One note a day older: 1 to 3 count up, 4 is deleted (reported), and a
// record already at 0 stays free. Only the day count and the recipient can
// change, so they are read and written where they lie and the rest of the
// record is never touched: the walk does no work a note beyond the aging.
void AgeMessage(std::span<std::uint8_t, gamefiles::MessageRecord::kSize> record, std::size_t number, RunLog& log) {
  constexpr std::size_t kDays = 0;  // a little-endian 16-bit count
  const auto days = static_cast<std::int16_t>(record[kDays] | record[kDays + 1] << 8);
  auto setDays = [&](std::int16_t value) {
    record[kDays] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) & 0xFF);
    record[kDays + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
  };
  static_assert(std::char_traits<char>::length(gamefiles::kFreeMarker) ==
                gamefiles::MessageRecord::kRecipientWidth);
  auto markFree = [&] {
    auto recipient = record.subspan(gamefiles::MessageRecord::kRecipientOffset,
                                    gamefiles::MessageRecord::kRecipientWidth);
    std::copy_n(gamefiles::kFreeMarker, recipient.size(), recipient.begin());
  };
  switch (days) {
    case 1:
    case 2:
    case 3:
      setDays(static_cast<std::int16_t>(days + 1));
      break;
    case 4:
      setDays(0);
      markFree();
      log.Done("Deleting Message number " + std::to_string(number) + "  Over Four days old...\n");
      break;
    case 0:
      markFree();
      break;
    default:
      break;
  }
}

// Step 3: the aged file is staged beside the old one.
Status AgeMessages(FileSet& set, RunLog& log) {
  log.Heading("Cleaning up message files.\n");
  gamefiles::Replacement* aged = nullptr;
  Status status = set.BeginStage("MESSAGES.DAT", aged);  // made when missing
  if (!status.ok()) return status;
  const gamefiles::LockedFile& file = set.Current("MESSAGES.DAT");
  if (!file.isOpen()) return Status::Ok();
  // A full file is ten megabytes: it is aged a slice at a time into its
  // replacement, never held whole.
  constexpr std::size_t kSize = gamefiles::MessageRecord::kSize;
  // A torn last record (never written by the game) is kept as it is.
  return gamefiles::RewriteRecords(file, *aged, kSize, 512, [&](std::size_t number, std::span<std::uint8_t> record) {
    AgeMessage(std::span<std::uint8_t, kSize>(record.data(), kSize), number, log);
  });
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
Status DetectiveGuess(Environment& env, RunLog& log, bool& won) {
  won = false;
  log.Heading("House Detective takes his turn\n");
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

// Step 5 up to the new mystery: his two lines, staged.
Status RecordDetectiveWin(Environment& env, FileSet& set, RunLog& log, float day) {
  log.Done("\nHouse Detective Wins Again!!!!\n\nWill restart a new game of Sleuther!\n\n");
  door::LocalTime now = env.clock.Now();
  std::string fame;
  if (set.Exists("fame.dat")) {
    Status status = set.Current("fame.dat").ReadAll(fame);
    if (!status.ok()) return status;
  }
  // A last line without its line end would run into the new one.
  if (!fame.empty() && fame.back() != '\n') fame += "\r\n";
  fame += "House Detective " + door::DateText(now) + " " + door::TimeText(now) + "\r\n";
  Status status = set.Stage("fame.dat", fame);
  if (!status.ok()) return status;
  now = env.clock.Now();
  std::string days = std::to_string(static_cast<long long>(day));
  return set.Stage("lastwin.dat", " The House Detective won the last game on " + door::DateText(now) + " at " +
                                      door::TimeText(now) + " in " + days + " days.\r\n");
}

// Weapons of visits that are gone go back into wea.dat with the night's
// work; their records go once that is in place.
Status PutBackGoneHands(Environment& env, FileSet& set, gamefiles::GoneHands& gone) {
  gamefiles::MysteryId standing;
  Status status = gamefiles::ReadMysteryId(standing);
  if (!status.ok()) return status;
  status = gone.Collect(standing);
  if (!status.ok() || gone.empty() || !set.Exists("wea.dat")) return status;
  std::string content;
  status = set.Current("wea.dat").ReadAll(content);
  if (!status.ok()) return status;
  std::vector<std::string> cells = gamefiles::SplitItems(content);
  if (cells.size() < 100) return Status::Ok();  // a visit reports a garbled wea.dat
  cells.resize(100);
  if (gone.PutBack(cells, env.random) == 0) return Status::Ok();
  std::string text;
  for (const std::string& cell : cells) text += cell + "\r\n";
  return set.Stage("wea.dat", text);
}

// The day's work, staged in `set` and committed with the date of the run.
Status DaysWork(Environment& env, FileSet& set, RunLog& log, bool& won, const std::string& today) {
  won = false;
  float day = 0;
  Status status = AdvanceDay(set, log, day);
  if (status.ok()) status = AgeMessages(set, log);
  if (status.ok()) status = DetectiveGuess(env, log, won);
  if (status.ok() && won) status = RecordDetectiveWin(env, set, log, day);
  gamefiles::GoneHands gone;
  if (status.ok()) status = PutBackGoneHands(env, set, gone);
  if (status.ok()) status = set.Stage(kLastRunFile, today + "\n");
  if (status.ok()) status = set.Commit();
  if (status.ok()) gone.Remove();
  return status;
}

// The House Detective's new mystery. Nobody depends on the outcome: a failed
// generator leaves the old mystery in play, so the sysop is told and the
// run still completes (its own work is done; a second run would age the
// notes again).
void StartNewMystery(Environment& env) {
  env.out.flush();  // the restart program shares the screen
  Status restarted = env.runRestart ? env.runRestart() : RunRestartProgram(env.allowSharedDir);
  if (!restarted.ok()) Warn(env, restarted);
}

}  // namespace

Status RunRestartProgram(bool allowSharedDir) {
  std::string path = gamefiles::FindRestartProgram();
  if (path.empty()) return Status::Failed("restart", "program not found");
  std::vector<std::string> arguments;
  if (allowSharedDir) arguments.emplace_back(gamefiles::kAllowSharedDirOption);
  gamefiles::ChildOutcome outcome = gamefiles::RunAndWait(path, arguments);
  if (!outcome.ok()) return Status::Failed("restart", outcome.Summary(path));
  return Status::Ok();
}

int RunNightly(Environment& env) {
  const std::string today = RunDate(env.clock.Now());
  // The usual second run (cron and the timer both, a rerun by hand) is
  // told in one line; the look under the locks below settles a race.
  if (!env.force && RanOn(today)) return RefuseSecondRun(env, today);
  if (env.clearScreen) env.out << door::ColourCodes::Ansi().clearScreen << kCursorHome;
  env.out << "Sleuther Nightly Cycle Program.\n"
             "NIGHTLY.EXE Version 4.01.\n"
             "Must be run once per day to insure Sleuther runs properly.\n"
             "\n"
             "* WORKING * Please stand by.........\n";
  env.out.flush();
  RunLog log;
  bool won = false;
  bool ranToday = false;
  Status status;
  {
    FileSet set;
    status = FileSet::Take({"count.dat", "MESSAGES.DAT", "fame.dat", "lastwin.dat", "wea.dat", kLastRunFile},
                           env.wait, set);
    if (status.ok() && !env.force && set.Exists(kLastRunFile)) {
      std::string content;
      status = set.Current(kLastRunFile).ReadAll(content);
      ranToday = status.ok() && LastRunDate(content) == today;
    }
    // Checked before the first change, so that a run exiting non-zero
    // has changed nothing.
    if (status.ok() && !ranToday && !env.bulletinsDir.empty()) status = gamefiles::CheckBulletins(env.bulletinsDir);
    if (status.ok() && !ranToday) status = DaysWork(env, set, log, won, today);
  }
  if (ranToday) return RefuseSecondRun(env, today);
  if (!status.ok()) {
    env.out << log.headings;
    return Report(env, status);
  }
  env.out << log.all;
  if (won) StartNewMystery(env);
  // The visit log is the sysop's extra: the lines of killed visits written,
  // a full log moved aside; a failure there fails nothing of the day's work.
  bool rotated = false;
  gamefiles::RotateVisitLog(rotated);
  if (!env.bulletinsDir.empty()) {
    status = gamefiles::WriteBulletins(env.bulletinsDir);
    if (!status.ok()) Warn(env, status);
  }
  env.out << "Sleuther Maintenance has succsessfully run!\n";
  env.out.flush();
  return 0;
}

}  // namespace nightly
