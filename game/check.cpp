// `sleuther --check`: reads the drop file the way a visit would and looks
// over every file of the game directory, without starting a door. Solution
// texts (accuse.dat) are never printed, so a sysop who plays is not told
// the answer.
#include "game/check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "door/clock.h"
#include "door/command_line.h"
#include "door/dropfile.h"
#include "door/rlogin_peers.h"
#include "door/text.h"
#include "game/catalogue.h"
#include "game/lock_probe.h"
#include "game/mansion_map.h"
#include "game/mount_table.h"
#include "gamefiles/child_program.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/file_set.h"
#include "gamefiles/hands.h"
#include "gamefiles/item_scan.h"
#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/mystery_lock.h"
#include "gamefiles/random_draw.h"
#include "gamefiles/records.h"
#include "gamefiles/visit_log.h"

#ifndef SLEUTHER_VERSION
// Fallback for a build that passes no version; RunCheck prints it in the first line of the report.
#define SLEUTHER_VERSION "unknown"
#endif

namespace game {

namespace {

using gamefiles::Status;

// The hints name the programs and places as installed.
constexpr const char* kFromRestart = " (sleuther-newgame or sleuther-restart makes it)";
// Both hints begin with a blank because Present puts them directly behind the word "missing".
constexpr const char* kFromSleuinst = " (sleuinst writes it)";

// The shipped display files and help documents: beside the programs as
// installed (PREFIX/share/sleuther), else where the package puts them.
std::string ShippedDataHint() {
  // The packaged place stands unless the test below finds a data directory beside the running
  // program. The program's directory is joined without a separator, so it is expected to end in a
  // slash.
  std::string dir = "/usr/share/sleuther";
  std::string beside = gamefiles::RunningProgramDirectory();
  std::error_code error;
  // The overload with an error code answers false for a path that is missing or cannot be looked
  // at, where the other one would throw and end the check.
  if (!beside.empty() && std::filesystem::is_directory(beside + "../share/sleuther", error)) {
    // The path is tidied before it is shown: with a program in /opt/s/bin/ the sysop reads
    // /opt/s/share/sleuther and not /opt/s/bin/../share/sleuther.
    dir = std::filesystem::weakly_canonical(beside + "../share/sleuther", error).string();
  }
  return " (sleuther-newgame DIR copies the missing ones from " + dir + ")";
}

// Collects the findings of the check functions and prints them as they come. Only Problem raises
// the count, and that count decides the closing line and the exit status; a Note tells the sysop
// something without making the check fail. Several checks also compare the count before and after
// a group of tests to learn whether the group passed. The streams are held by reference, so they
// must outlive the report.
class Report {
 public:
  // With problemsToErr set, each problem is written to the error stream too, so it is still seen
  // when the output goes to a file. RunCheck clears it when both streams are the same open file,
  // or the sysop would read each problem twice.
  Report(std::ostream& out, std::ostream& err, bool problemsToErr)
      : out_(out), err_(err), problemsToErr_(problemsToErr) {}

  void Heading(const std::string& text) { out_ << "\n" << text << "\n"; }
  // Pads the label and its colon to nine characters so that the values line up: "line:" gets four
  // blanks, "minutes:" gets one. The maximum keeps a longer label whole, as resize would otherwise
  // cut it.
  void Fact(std::string_view label, const std::string& text) {
    std::string padded = std::string(label) + ":";
    padded.resize(std::max<std::size_t>(padded.size(), 9), ' ');
    out_ << "  " << padded << " " << text << "\n";
  }
  void Ok(const std::string& text) { out_ << "  ok       " << text << "\n"; }
  void Note(const std::string& text) { out_ << "  note     " << text << "\n"; }
  // The place where the count goes up. A check that finds something that must fail the run has to
  // report it here and not through Note.
  void Problem(const std::string& text) {
    ++problems_;
    out_ << "  PROBLEM  " << text << "\n";
    if (problemsToErr_) err_ << "sleuther --check: " << text << "\n";
  }
  int problems() const { return problems_; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool problemsToErr_;
  int problems_ = 0;
};

// --- The few system facts the check needs --------------------------------

bool SameOpenFile(int a, int b) {
  // Device and inode together identify a file. If either descriptor is closed, fstat fails and the
  // answer is false, so problems are then written to both streams instead of being told once.
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsRegularFile(const std::string& path) {
  // A path that cannot be looked at counts as no regular file, so callers need no test of their
  // own for a missing one.
  struct stat st {};
  return gamefiles::sys::Stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::string WorkingDirectory() {
  // When getcwd fails, for instance because the directory was removed or the path is longer than
  // the buffer, "." is shown instead; the value is used for the heading only.
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

// One row of the table below. The network flag decides whether CheckFileSystem calls the place
// local or looks further, into the mount table and the result of the lock test.
struct FileSystemKind {
  long magic;
  const char* name;
  bool network;
};

// Magic numbers of statfs(2); the network ones share the game directory
// between machines, where locks depend on the mount.
constexpr FileSystemKind kFileSystems[] = {
    {0xEF53, "ext2/ext3/ext4", false},   {0x58465342, "xfs", false},
    {0x9123683E, "btrfs", false},        {0x01021994, "tmpfs", false},
    {0x794C7630, "overlayfs", false},    {0x2FC12FC1, "zfs", false},
    {0xF2F52010, "f2fs", false},         {0x52654973, "reiserfs", false},
    {0x3153464A, "jfs", false},          {0x4D44, "vfat", false},
    {0x2011BAB0, "exfat", false},        {0x5346544E, "ntfs", false},
    {0x6969, "nfs", true},               {0x517B, "smbfs", true},
    {0xFF534D42, "cifs", true},          {0xFE534D42, "smb2", true},
    {0x73757245, "coda", true},          {0x5346414F, "afs", true},
    {0x6B414653, "afs", true},           {0x01021997, "9p", true},
    {0x00C36400, "ceph", true},          {0x01161970, "gfs2", true},
    {0x7461636F, "ocfs2", true},         {0x0BD00BD0, "lustre", true},
    {0x65735546, "fuse (sshfs, glusterfs and the like)", true},
};

// --- Data files ------------------------------------------------------------

// A writer on another node holds a file for a moment only, so a refusal is
// tried again for about a second before the file is called locked.
template <typename Operation>
Status Patiently(Operation operation) {
  // The operation runs once and then up to ten times more with 100 ms between the tries, so at
  // most eleven times. Only a busy status is tried again; success or another failure is returned
  // at once. As it can run repeatedly, an operation must reset what it fills in or counts, as the
  // winner count in CheckWinnerFiles does.
  Status status = operation();
  for (int attempt = 0; attempt < 10 && status.busy(); ++attempt) {
    door::SystemClock().Poll(nullptr, 0, 100);
    status = operation();
  }
  return status;
}

std::string LockedText(std::string_view name) {
  return std::string(name) + ": locked by another program (a visit, nightly or restart); " +
         "check again when it has ended";
}

// Tells the problem itself and returns false, so callers just stop. Success prints nothing: the ok
// line is left to the caller, which still has the contents to judge. The hint is added only for a
// missing file, since a directory or device of that name is not cured by making the file.
bool Present(Report& r, std::string_view name, const char* hint) {
  std::string path = gamefiles::ResolveName(name);
  struct stat st {};
  if (gamefiles::sys::Stat(path, &st) != 0) {
    r.Problem(std::string(name) + ": missing" + hint);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    r.Problem(std::string(name) + ": not a regular file");
    return false;
  }
  return true;
}

// Opened for writing and closed at once, nothing written: the programs
// change these files in place or replace them.
bool Writable(Report& r, std::string_view name) {
  // Neither O_CREAT nor O_TRUNC is given, so the open cannot make a file or empty an existing one.
  // O_NOCTTY keeps a name that leads to a terminal from becoming the controlling one.
  int fd = gamefiles::sys::Open(gamefiles::ResolveName(name), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    r.Problem(std::string(name) + ": cannot be written: " + std::strerror(errno));
    return false;
  }
  gamefiles::sys::Close(fd);
  return true;
}

// All the items of a line file, read under a shared read as the game reads
// them; false (and the problem told) when the file cannot be read.
bool ReadLineFile(Report& r, std::string_view name, const char* hint, std::vector<std::string>& items) {
  // Asked first so that a missing file is reported with the hint about what makes it, and not as a
  // plain read error.
  if (!Present(r, name, hint)) return false;
  Status status = Patiently([&] { return gamefiles::ReadAllItems(name, items); });
  // Busy is told apart from other failures because the file may be in order: the sysop only has to
  // run the check again later.
  if (status.busy()) {
    r.Problem(LockedText(name));
    return false;
  }
  if (!status.ok()) {
    r.Problem(std::string(name) + ": cannot be read: " + status.reason);
    return false;
  }
  return true;
}

// A minimum, not an exact count: further lines are accepted. Callers must ask this before they
// index into items, as a short file would otherwise be read past its end.
bool HasLines(Report& r, std::string_view name, const std::vector<std::string>& items, std::size_t needed) {
  if (items.size() >= needed) return true;
  r.Problem(std::string(name) + ": " + std::to_string(items.size()) + (items.size() == 1 ? " line" : " lines") +
            ", the game reads " + std::to_string(needed));
  return false;
}

// The test for empty text is needed because all_of is true for an empty range. Signs, blanks and
// decimal points fail: "12" passes, "-1" and "1.5" do not.
bool IsDecimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The comparison is exact, so a different case or a trailing blank makes a name unknown: "bfh" is
// not "BFH".
template <std::size_t N>
bool InList(const std::array<std::string_view, N>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Looks through the ten by ten cells of the map, both coordinates counted from 1. The hallway is
// turned away first, so that a hallway cell of the map cannot pass as a room.
bool IsMapRoom(const std::string& name) {
  if (name == kHallway) return false;
  for (int v = 1; v <= 10; ++v) {
    for (int h = 1; h <= 10; ++h) {
      if (MapCell(v, h) == name) return true;
    }
  }
  return false;
}

void CheckConfiguration(Report& r, int dropFileMinutes) {
  std::vector<std::string> items;
  // The second test runs only when the first has succeeded, and it guards the use of items[3]
  // below. Both have already told the sysop what is wrong, so the function just leaves.
  if (!ReadLineFile(r, "sleuther.cfg", kFromSleuinst, items) || !HasLines(r, "sleuther.cfg", items, 4)) return;
  // The limit is judged after rounding, so a fraction that rounds to 0 is refused like 0 itself.
  long limit = door::RoundHalfEven(door::LeadingValue(items[3]));
  if (limit <= 0) {
    r.Problem("sleuther.cfg: line 4, the time limit, is not a number of minutes above 0; every visit would end at once");
    return;
  }
  std::string text = "sleuther.cfg: time limit " + std::to_string(limit) + " minutes";
  // Zero or less means there is no usable drop file, and the caller's part is left out. Otherwise
  // the smaller value wins: a limit of 60 minutes and 45 in the drop file give this caller 45.
  if (dropFileMinutes > 0) {
    text += ", so this caller gets " + std::to_string(std::min<long>(limit, dropFileMinutes));
  }
  r.Ok(text);
}

// Tests the three lines independently, so one run tells all that is wrong with them. The messages
// name the line and never its content, and the ok line says only that the three are valid; keep it
// so when adding a message, or the check gives the answer away.
void CheckSolution(Report& r) {
  std::vector<std::string> items;
  if (!ReadLineFile(r, "accuse.dat", kFromRestart, items) || !HasLines(r, "accuse.dat", items, 3)) return;
  // Remembered so that the ok line appears only if none of the three tests below added a problem;
  // earlier problems from other files do not count against this one.
  int before = r.problems();
  if (!InList(kWeaponNames, items[0])) r.Problem("accuse.dat: line 1 is not one of the eleven weapon names");
  if (!InList(kSuspectNames, items[1])) r.Problem("accuse.dat: line 2 is not one of the eleven suspect names");
  if (!IsMapRoom(items[2])) r.Problem("accuse.dat: line 3 is not a room of the mansion");
  if (r.problems() == before) r.Ok("accuse.dat: a weapon, a suspect and a room (not shown here)");
}

void CheckDay(Report& r) {
  std::vector<std::string> items;
  if (!ReadLineFile(r, "count.dat", kFromRestart, items) || !HasLines(r, "count.dat", items, 1)) return;
  // Blanks at the end of the line are allowed: "12  " is taken as day 12. A blank in front still
  // fails the digit test.
  std::string day = door::TrimRight(items[0]);
  if (!IsDecimal(day)) {
    r.Problem("count.dat: the day of the mystery is not a number");
    return;
  }
  r.Ok("count.dat: day " + day + " of the mystery");
}

void CheckWinnerFiles(Report& r) {
  std::vector<std::string> items;
  // A problem with this file does not end the function, so fame.dat is looked at in either case.
  if (ReadLineFile(r, "lastwin.dat", kFromRestart, items) && HasLines(r, "lastwin.dat", items, 1)) {
    r.Ok("lastwin.dat: " + items[0]);
  }
  // Counted as they pass, never held: the Hall of Fame only grows.
  if (!Present(r, "fame.dat", kFromRestart)) return;
  std::size_t winners = 0;
  Status status = Patiently([&] {
    // Set back on every try: a pass that was refused part of the way may already have counted some
    // winners, and they would be counted twice.
    winners = 0;
    gamefiles::ItemScan scan("fame.dat");
    return scan.Pass([&](std::string_view) {
      ++winners;
      return true;
    });
  });
  if (status.busy()) {
    r.Problem(LockedText("fame.dat"));
  } else if (!status.ok()) {
    r.Problem("fame.dat: cannot be read: " + status.reason);
  } else {
    r.Ok("fame.dat: " + std::to_string(winners) + (winners == 1 ? " winner" : " winners"));
  }
}

// `inHand`: how many more are in the hands of visits playing now.
template <std::size_t N>
void CheckGrid(Report& r, std::string_view name, const std::array<std::string_view, N>& names, const char* kind,
               std::size_t inHand = 0) {
  std::vector<std::string> items;
  // One line for each cell, and exactly the first 100 are looked at; lines beyond them are
  // ignored.
  if (!ReadLineFile(r, name, kFromRestart, items) || !HasLines(r, name, items, 100)) return;
  int placed = 0;
  for (std::size_t i = 0; i < 100; ++i) {
    // An empty line is a cell with nothing in it, so it is neither counted nor a fault.
    if (items[i].empty()) continue;
    if (!InList(names, items[i])) {
      // The index starts at 0 and the sysop counts lines from 1. The first bad line ends the check
      // of this file, so a file of a wrong kind gives one problem and not a hundred.
      r.Problem(std::string(name) + ": line " + std::to_string(i + 1) + " holds no " + kind + " name");
      return;
    }
    ++placed;
  }
  // Only names found in the file count as placed; those in visitors' hands are told separately, so
  // 9 placed and 2 in hand explain a total of 11.
  std::string text = std::string(name) + ": " + std::to_string(placed) + " " + kind + "s placed in 100 cells";
  if (inHand > 0) text += ", " + std::to_string(inHand) + " in the hands of visits playing now";
  r.Ok(text);
}

// What a program killed at the wrong instant left to the next one: a commit
// of several files cut off after its commit point is finished, and the
// weapons of visits that are gone go back into wea.dat.
void FinishCutOffWork(Report& r) {
  // A first look without a lock. The mystery lock is taken only if there is something to finish or
  // discard, so an ordinary check does not ask for the game exclusively.
  std::vector<std::string> journals = gamefiles::JournalTemporaries();
  if (gamefiles::CommitPending() || !journals.empty()) {
    gamefiles::BusyWait wait{3000, 100, {}};
    gamefiles::Waiter waiter(wait);
    gamefiles::MysteryLock alone;
    Status status = alone.TryExclusive(waiter, wait.waitMs);
    // Asked again under the lock: another program may have finished the commit while this one
    // waited. Then there is nothing left to do and no note claims that this run did it.
    bool pending = gamefiles::CommitPending();
    if (status.ok() && pending) status = gamefiles::FinishCutOffCommit();
    if (status.ok()) {
      // Under the mystery lock alone no commit is being written: every
      // journal temporary is a killed committer's, before its commit point.
      journals = gamefiles::JournalTemporaries();
      gamefiles::RemoveJournalTemporaries();
    }
    if (status.ok() && pending) {
      r.Note("a change of several files cut off by a crash was finished (" + std::string(gamefiles::kCommitJournal) +
             ")");
    }
    // After a failure nothing was removed, so an empty list is used and no file is reported as
    // discarded.
    for (const std::string& journal : status.ok() ? journals : std::vector<std::string>{}) {
      r.Note(journal + ": a change of several files killed before it was made; discarded");
    }
    if (!status.ok()) {
      r.Problem(std::string(gamefiles::kCommitJournal) + ": a change cut off by a crash cannot be finished now: " +
                status.reason);
    }
  }
  for (const std::string& gone : gamefiles::RemoveGoneIdentityTemporaries(std::time(nullptr))) {
    r.Note(gone + ": the mystery's identity, left half made by a program that was killed; removed");
  }
  std::vector<gamefiles::HandRecord> hands;
  gamefiles::ListHands(hands);
  // Leaves when there are no records at all or all belong to live visits, as none_of is true for
  // an empty list too. Without a gone visit neither the lock nor wea.dat is touched.
  if (std::none_of(hands.begin(), hands.end(), [](const gamefiles::HandRecord& h) { return !h.live; })) return;
  int returned = 0;
  gamefiles::MysteryLock shared;
  // The lock and the recovery form one operation, so each new try takes the lock afresh. When the
  // recovery fails the lock is given back before the pause, so other programs are not kept waiting
  // during it; on success it is held until the Release below.
  Status status = Patiently([&] {
    Status taken = shared.TryShared();
    if (!taken.ok()) return taken;
    taken = gamefiles::RecoverHands(gamefiles::SystemRandom(), returned);
    if (!taken.ok()) shared.Release();
    return taken;
  });
  // Also reached after a failure, when the lock was never taken or has been given back already, so
  // Release must accept a lock that is not held.
  shared.Release();
  // Only a note: a busy file does not fail the check, as the work can be done later by another
  // program.
  if (status.busy()) {
    r.Note("wea.dat: busy; weapons of visits that are gone are put back by the next program");
  } else if (!status.ok()) {
    r.Problem("wea.dat: the weapons of visits that are gone cannot be put back: " + status.reason);
  } else if (returned > 0) {
    r.Note("wea.dat: " + std::to_string(returned) + (returned == 1 ? " weapon" : " weapons") +
           " of visits that are gone put back");
  }
}

// The visits playing now, and the log lines of visits that were killed:
// written from their records as the next start-up or nightly would, so the
// sysop's log is complete once the check has run.
void CheckVisits(Report& r) {
  // Listed before the gone visits are closed; only the live ones are counted, so the closing below
  // does not change the number shown.
  std::vector<gamefiles::FoundVisit> visits = gamefiles::ListVisits();
  long playing = std::count_if(visits.begin(), visits.end(), [](const gamefiles::FoundVisit& v) { return v.live; });
  int closed = 0;
  gamefiles::CloseGoneVisits(closed);
  if (closed > 0) {
    r.Note(std::string(gamefiles::kVisitLog) + ": " + std::to_string(closed) +
           (closed == 1 ? " visit" : " visits") + " killed without ending logged as \"killed\"; " +
           (closed == 1 ? "its record" : "their records") + " removed");
  }
  r.Ok(playing == 0 ? std::string("visits: none playing now")
                    : "visits: " + std::to_string(playing) + " playing now");
}

// Temporary files that replacements killed half way left behind.
void CheckTemporaries(Report& r, const std::vector<const char*>& names) {
  // Links are followed first because the temporaries are looked for by the name of the real file,
  // which may lie in another directory than the link. A name that cannot be followed is passed
  // over.
  for (const char* name : names) {
    std::string target;
    if (!gamefiles::FollowLinks(gamefiles::ResolveName(name), target).ok()) continue;
    for (const std::string& stale : gamefiles::StaleTemporaries(target)) {
      r.Note(stale + ": left by a program that was killed while it replaced " + name +
             "; the next replacement of the file removes it");
    }
  }
}

// The House Detective's lists, read by nightly only.
template <std::size_t N>
void CheckDetectiveList(Report& r, std::string_view name, const std::array<std::string_view, N>& names,
                        const char* kind) {
  // No minimum is asked here, unlike for the grids: a list without lines is valid and shown with 0
  // names.
  std::vector<std::string> items;
  if (!ReadLineFile(r, name, kFromRestart, items)) return;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Empty lines are accepted; another text must match a name exactly, and the first that does
    // not ends the check.
    if (!items[i].empty() && !InList(names, items[i])) {
      r.Problem(std::string(name) + ": line " + std::to_string(i + 1) + " holds no " + kind + " name");
      return;
    }
  }
  r.Ok(std::string(name) + ": " + std::to_string(items.size()) + " " + kind + " names");
}

void CheckRecordFile(Report& r, std::string_view name, std::size_t recordSize, bool needsARecord, const char* what) {
  if (!Present(r, name, kFromRestart)) return;
  gamefiles::LockedFile file;
  // Opened for shared reading, so other readers are not shut out, and the size is asked while the
  // file is still held, so it is not measured in the middle of a writer's change.
  Status status = Patiently([&] { return gamefiles::LockedFile::Open(name, gamefiles::Sharing::SharedRead, false, file); });
  std::uint64_t size = 0;
  if (status.ok()) status = file.Size(size);
  // Closed before anything is reported, on success and failure alike, so the file is held no
  // longer than the measurement takes.
  file.Close();
  if (status.busy()) {
    r.Problem(LockedText(name));
    return;
  }
  if (!status.ok()) {
    r.Problem(std::string(name) + ": cannot be read: " + status.reason);
    return;
  }
  std::string bytes = std::to_string(size) + (size == 1 ? " byte" : " bytes");
  // A remainder means that a record was cut off or the file has another format: with 100-byte
  // records, 250 bytes leave 50 over, while 300 bytes are 3 records.
  if (size % recordSize != 0) {
    r.Problem(std::string(name) + ": " + bytes + ", not a whole number of " + std::to_string(recordSize) +
              "-byte records");
    return;
  }
  // Needs a test of its own because 0 bytes divide evenly by any record size and pass the one
  // above.
  if (needsARecord && size == 0) {
    r.Problem(std::string(name) + ": empty; record 1 holds the NOTHING placeholder while there are no teams");
    return;
  }
  std::uint64_t count = size / recordSize;
  r.Ok(std::string(name) + ": " + std::to_string(count) + " " + what + (count == 1 ? "" : "s"));
}

void CheckShownFile(Report& r, std::string_view name) {
  // The temporary string behind c_str() lives until the whole condition has been evaluated, so the
  // pointer is valid for the duration of Present. Do not store it in a variable first.
  if (!Present(r, name, ShippedDataHint().c_str())) return;
  // Opened for reading only: these files are displayed, so they are not in the list tested for
  // writing. Opening shows a lack of permission that a stat would not.
  int fd = gamefiles::sys::Open(gamefiles::ResolveName(name), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    r.Problem(std::string(name) + ": cannot be read: " + std::strerror(errno));
    return;
  }
  gamefiles::sys::Close(fd);
  r.Ok(std::string(name));
}

// A lock on a file of its own, so that no node playing now is refused
// anything: taken, refused to a second opener in either class, shared by
// two readers.
bool CheckLocks(Report& r) {
  using gamefiles::LockedFile;
  using gamefiles::Sharing;
  // The process number keeps two checks on one machine from using the same probe file.
  const std::string probe = "sleuther-check-" + std::to_string(getpid()) + ".tmp";
  LockedFile holder, second;
  Status status = LockedFile::Open(probe, Sharing::Exclusive, true, holder);
  if (!status.ok()) {
    // Made but not locked: the file system fails the lock call itself.
    bool made = IsRegularFile(gamefiles::ResolveName(probe));
    // The file has served its purpose once it is known to exist, and must not stay behind in the
    // game directory.
    if (made) gamefiles::sys::Unlink(gamefiles::ResolveName(probe));
    // Whether the file was made separates two faults. If it exists, creating worked and the lock
    // failed, so the advice concerns the mount; if not, the directory itself cannot be written,
    // and the game could not replace its files either.
    if (made && !status.busy()) {
      r.Problem("locks: " + status.reason + "; keep the game directory on a local disk or a mount with working locks");
    } else {
      r.Problem("game directory: cannot create a file there (" + status.reason +
                "); the game replaces its files through a new file");
    }
    return false;
  }
  // The holder still has its exclusive lock, so a reader and a second exclusive opener must both
  // be refused as busy. All opens are made by this one process, so the refusal has to work between
  // separate opens and not just between processes.
  bool works = true;
  std::string problem;
  if (!LockedFile::Open(probe, Sharing::SharedRead, false, second).busy() ||
      !LockedFile::Open(probe, Sharing::Exclusive, false, second).busy()) {
    works = false;
    problem = "locks: a second open of a locked file was not refused, so nodes would not be kept apart";
  }
  second.Close();
  // The exclusive lock must be gone before the next step, where holder is opened again as the
  // first of two readers.
  holder.Close();
  LockedFile reader;
  // The shared test would add nothing if the first one failed, and it would overwrite the text of
  // the first problem.
  if (works) {
    Status first = LockedFile::Open(probe, Sharing::SharedRead, false, holder);
    Status other = LockedFile::Open(probe, Sharing::SharedRead, false, reader);
    if (!first.ok() || !other.ok()) {
      works = false;
      problem = "locks: two readers of one file were not both let in (" +
                (first.ok() ? other.reason : first.reason) + ")";
    }
  }
  reader.Close();
  holder.Close();
  // Removed after both handles are closed and before the result is printed, so the probe goes away
  // whether the locks work or not.
  gamefiles::sys::Unlink(gamefiles::ResolveName(probe));
  if (works) {
    r.Ok("locks: taken, refused to a second opener, shared by readers");
  } else {
    r.Problem(problem);
  }
  // The result is used twice by CheckGameDirectory: for the wording about the file system, and to
  // decide whether testing against another machine makes sense.
  return works;
}

void CheckFileSystem(Report& r, bool locksWork) {
  struct statfs fs {};
  if (statfs(".", &fs) != 0) {
    // Not knowing the type does not stop the game from running, so this is a note and leaves the
    // exit status alone.
    r.Note(std::string("file system: its type cannot be told (") + std::strerror(errno) + ")");
    return;
  }
  const FileSystemKind* kind = nullptr;
  for (const FileSystemKind& k : kFileSystems) {
    // Only the low 32 bits are compared, since f_type is signed on some platforms and may arrive
    // sign-extended: 0xFFFFFFFFFF534D42 is cut to 0xFF534D42, which matches the cifs row.
    if (static_cast<unsigned long>(k.magic) == (static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL)) kind = &k;
  }
  if (!kind) {
    // Large enough for the longest value: "0x", sixteen digits and the closing null make 19
    // characters.
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lX", static_cast<unsigned long>(fs.f_type));
    // An unknown type is no problem in itself. Whether locks work is mentioned only if they do, as
    // CheckLocks has already reported the failure otherwise.
    r.Ok(std::string("file system: type ") + hex + (locksWork ? ", locks work" : ""));
    return;
  }
  // statfs says only "fuse"; the mount table names the client.
  std::string name = kind->name;
  // The device number of the current directory is the key for finding its row in the mount table.
  struct stat here {};
  if (kind->network && stat(".", &here) == 0) {
    std::string type = MountType(ReadMountInfo(), major(here.st_dev), minor(here.st_dev));
    // Such a mount passes the lock test on this machine and still does not protect against nodes
    // elsewhere. It is reported as a problem whatever locksWork says, and the function ends so
    // that no milder line follows.
    if (LocksStayOnThisMachine(type)) {
      r.Problem("file system: " + type +
                ", whose locks never leave this machine: fine for nodes on this machine only; nodes on other "
                "machines must not share the game directory through it");
      return;
    }
    // Without a row in the mount table the general name from the list above is kept.
    if (!type.empty()) name = type;
  }
  if (!kind->network) {
    r.Ok(std::string("file system: ") + kind->name + ", local");
  } else if (locksWork) {
    // Stays a note even though the locks work: a test made by a single machine cannot show that
    // its locks reach the others.
    r.Note("file system: " + name +
           ", a network file system: locks work from this machine; to see that they reach the other "
           "machines, run sleuther --check --hold-lock 60 there and sleuther --check here meanwhile");
  } else {
    r.Problem("file system: " + name +
              ", a network file system whose locks do not work here; keep the game directory on a "
              "local disk or mount it with locking");
  }
}

// Under the lock, this machine must see what the holder wrote a moment ago.
void CheckFreshData(Report& r, const std::string& who) {
  // Called only after the probe lock of another machine was refused here. That shows the locks
  // reach across, but a client that caches file data could still read old contents under them, so
  // this is tested separately.
  Freshness fresh = ReadFreshValues(RealProbeClock());
  switch (fresh.answer) {
    case Freshness::Answer::Fresh:
      r.Ok("fresh data across machines: the value that " + who +
           " writes under the lock every second was read here as it moved on");
      break;
    case Freshness::Answer::Stale:
      r.Problem("fresh data across machines: writes on " + who +
                " are not seen here under the lock: the client caches file data; see the README's mount options");
      break;
    case Freshness::Answer::NoValues:
      r.Note("fresh data across machines: " + who +
             " writes no value into its probe file (an older sleuther?), so fresh data could not be tested");
      break;
  }
}

// Another machine's --check --hold-lock, if one is holding its probe now.
void CheckLocksAcrossMachines(Report& r) {
  // The answers read the opposite way from what one may expect: being refused is the good result,
  // as the other machine's lock was seen here, and being granted a lock that another machine holds
  // is the failure.
  ProbeFinding found = TryProbe(std::time(nullptr));
  const std::string who = found.holder.host;
  switch (found.answer) {
    case ProbeFinding::Answer::None:
      break;
    case ProbeFinding::Answer::Refused:
      // A refusal by a holder on the same machine would happen with purely local locks too, so it
      // must not be counted as proof, and the freshness test is skipped.
      if (HeldHere(found.holder, ThisMachine())) {
        r.Note("locks across machines: the probe lock is held on this machine (" + who +
               "), so its refusal proves nothing about another; run sleuther --check on the other machine");
        break;
      }
      r.Ok("locks across machines: the probe lock that " + who + " holds was refused here, so the locks reach across");
      CheckFreshData(r, who);
      break;
    case ProbeFinding::Answer::Granted:
      r.Problem("locks across machines: the probe lock that " + who + " holds" +
                (found.holder.until ? " until " + ClockTime(found.holder.until) : std::string()) +
                " was granted here, so the locks do not reach across; these machines must not share the game "
                "directory this way");
      break;
    case ProbeFinding::Answer::LeftOver:
      r.Note("locks across machines: a probe file that " + who + " held until " + ClockTime(found.holder.until) +
             " was left behind; removed");
      break;
    case ProbeFinding::Answer::Failed:
      r.Problem(std::string("locks across machines: ") + kProbeFileName + ": " + found.reason);
      break;
  }
}

// Runs the checks of the directory in a fixed order. The cut-off work comes first because it can
// change the files: a finished commit and weapons put back must be in place before the contents
// are judged, or passing faults would be reported.
void CheckGameDirectory(Report& r, int dropFileMinutes, const std::string& restartProgram) {
  r.Heading("Game directory: " + WorkingDirectory());
  FinishCutOffWork(r);
  CheckVisits(r);
  CheckConfiguration(r, dropFileMinutes);
  CheckSolution(r);
  CheckDay(r);
  CheckWinnerFiles(r);
  gamefiles::MysteryId standing;
  // The identity is needed for the next line, so that the weapons in hand are asked for with
  // regard to the standing mystery.
  gamefiles::ReadMysteryId(standing);
  CheckGrid(r, "wea.dat", kWeaponNames, "weapon", gamefiles::LiveWeapons(standing).size());
  CheckGrid(r, "sus.dat", kSuspectNames, "suspect");
  CheckDetectiveList(r, "weapon.dat", kWeaponNames, "weapon");
  CheckDetectiveList(r, "suspect.dat", kSuspectNames, "suspect");
  CheckRecordFile(r, "players.dat", gamefiles::PlayerRecord::kSize, false, "player");
  CheckRecordFile(r, "TEAMS.DAT", gamefiles::TeamRecord::kSize, true, "team record");
  CheckRecordFile(r, "MESSAGES.DAT", gamefiles::MessageRecord::kSize, false, "message record");
  for (const char* name : {"welcome.ans", "welcome.asc", "whotext.doc", "helptwo.txt", "setup.dat"}) {
    CheckShownFile(r, name);
  }

  // Only the files that are there: a missing one is told above already.
  const std::vector<const char*> dataFiles = {"sleuther.cfg", "accuse.dat", "count.dat",  "lastwin.dat",
                                              "fame.dat",     "wea.dat",    "sus.dat",    "weapon.dat",
                                              "suspect.dat",  "players.dat", "TEAMS.DAT", "MESSAGES.DAT"};
  int before = r.problems();
  // Writable tells its own problems, so its result is not used; the comparison of counts
  // afterwards decides about the single ok line.
  for (const char* name : dataFiles) {
    if (IsRegularFile(gamefiles::ResolveName(name))) Writable(r, name);
  }
  if (r.problems() == before) r.Ok("the data files can be written");
  CheckTemporaries(r, dataFiles);

  bool locksWork = CheckLocks(r);
  CheckFileSystem(r, locksWork);
  // If locks fail on this machine already, a lock granted here would say nothing about whether
  // they reach another.
  if (locksWork) CheckLocksAcrossMachines(r);

  // A program named on the command line comes before the search, which runs only when none was
  // given.
  std::string restart = restartProgram.empty() ? gamefiles::FindRestartProgram() : restartProgram;
  if (restart.empty()) {
    r.Problem("sleuther-restart: not beside sleuther, nor a restart program in the game directory (owned by root "
              "or this user, written by no one else); a win could not start a new mystery");
  } else {
    r.Ok("restart: " + restart);
  }
}

// --- The caller -------------------------------------------------------------

// Where the door's start-up would find the caller, in the sysop's words.
std::string LineDescription(const door::CommandLine& commandLine, const door::DropFile& dropFile, Report& r) {
  // Collected once and added to each answer except local mode, where no remote line exists. With
  // both options set the text carries both, telnet first.
  std::string telnet = commandLine.telnet ? ", telnet protocol (--telnet)" : "";
  if (commandLine.utf8) telnet += ", UTF-8 terminal (--utf8)";
  const std::string line = door::CallerLineName(commandLine, dropFile);
  if (line.empty()) return "none: local mode on this terminal";
  if (!commandLine.line.empty()) {
    if (line == "stdio") return "standard input and output (--line stdio)" + telnet;
    // The prefix "fd:" is three characters long, so "fd:7" is shown as descriptor 7.
    if (line.rfind("fd:", 0) == 0) return "descriptor " + line.substr(3) + " (--line " + line + ")" + telnet;
    struct stat st {};
    // A bad device is reported as a problem, yet the description is still returned, so the line
    // fact is printed and shows what was asked for.
    if (stat(line.c_str(), &st) != 0) {
      r.Problem("--line " + line + ": " + std::strerror(errno));
    } else if (!S_ISCHR(st.st_mode)) {
      r.Problem("--line " + line + ": not a terminal device");
    }
    return "the terminal device " + line + " (--line)" + telnet;
  }
  std::string handle = std::to_string(dropFile.commHandle);
  if (line.rfind("fd:", 0) == 0) return "the DOOR32.SYS socket handle " + handle + telnet;
  // An open socket was answered above as "fd:", so a DOOR32.SYS of communication type 2 that gets
  // here has fallen back to standard input and output, and the text says why.
  if (dropFile.type == door::DropFileType::Door32 && dropFile.commType == 2) {
    return "standard input and output (the DOOR32.SYS handle " + handle + " is not an open socket here)" + telnet;
  }
  if (dropFile.type == door::DropFileType::Door32 && dropFile.commType == 1) {
    return "standard input and output (DOOR32.SYS names serial handle " + handle +
           "; give --line DEVICE for a serial port)" + telnet;
  }
  return "standard input and output" + telnet;
}

// The boards of a door game server, without their secrets.
void CheckRloginPeers(const door::CommandLine& commandLine, Report& r) {
  r.Heading(std::string("RLogin peers: ") + door::kRloginPeersFile);
  // A door game server has no drop file, so an empty one is passed and the command line alone
  // decides.
  std::string line = door::CallerLineName(commandLine, door::DropFile{});
  r.Fact("line", line == "stdio" ? "standard input and output (the socket of inetd or systemd)" : line);
  // The door serves as the game directory's owner, never as root, and that
  // owner must be able to read the peers file.
  struct stat directory {}, file {};
  if (::stat(".", &directory) == 0 && directory.st_uid == 0) {
    r.Problem("the game directory belongs to root: sleuther --rlogin would serve no caller; give it to the user "
              "the game runs as (chown -R USER .)");
  }
  // Both calls must succeed before the owners are compared; otherwise the structures would hold no
  // real owner.
  if (::stat(door::kRloginPeersFile, &file) == 0 && ::stat(".", &directory) == 0 && file.st_uid != directory.st_uid) {
    r.Problem(std::string(door::kRloginPeersFile) + " does not belong to the game directory's owner, who must read it "
              "(chown it to that user, mode 600)");
  }
  // Read after the ownership tests, so that those problems are told even when the file cannot be
  // read or has an error.
  door::RloginPeers peers = door::ReadRloginPeers();
  if (!peers.ok()) {
    r.Problem(std::string(door::kRloginPeersFile) + ": " + peers.error + "; every caller would be refused");
    return;
  }
  for (const door::RloginPeer& peer : peers.peers) {
    std::string from = "any address";
    if (!peer.fromText.empty()) {
      from.clear();
      // The separator is added only when something is there already, so two entries A and B become
      // "A, B". A board without entries keeps "any address".
      for (const std::string& text : peer.fromText) from += (from.empty() ? "" : ", ") + text;
    }
    r.Ok("board " + peer.tag + " (line " + std::to_string(peer.line) + "), from " + from);
  }
}

// Returns the caller's minutes (0 without a drop file or when it is bad).
int CheckCaller(const door::CommandLine& commandLine, Report& r) {
  // The RLogin mode comes first and ignores a drop file. Its 0 makes CheckConfiguration leave out
  // the caller's share of the time limit.
  if (commandLine.rlogin) {
    CheckRloginPeers(commandLine, r);
    return 0;
  }
  // Without a drop file these facts are fixed values, not read from anywhere. The return value is
  // still 0 and not the 180 shown, so no caller's time is worked out from it.
  if (commandLine.dropFile.empty()) {
    r.Heading("Drop file: none");
    r.Fact("caller", commandLine.line.empty() ? "Unknown, the sysop in local mode" : "Unknown");
    r.Fact("minutes", "180");
    r.Fact("ANSI", "yes");
    r.Fact("line", LineDescription(commandLine, door::DropFile{}, r));
    return 0;
  }
  r.Heading("Drop file: " + commandLine.dropFile);
  door::DropFileResult result = door::ReadDropFile(commandLine.dropFile);
  if (!result.ok()) {
    std::string message = result.message;
    // Seven is the length of "ERROR: "; the report puts its own PROBLEM mark in front.
    if (message.rfind("ERROR: ", 0) == 0) message.erase(0, 7);
    r.Problem(message);
    return 0;
  }
  const door::DropFile& file = result.file;
  const door::CallerFacts& facts = file.facts;
  std::string name = door::ProperName(facts.name);
  int minutes = door::ParseNumber(facts.minutes);
  // A graphics value above 0 means ANSI; 0 or less means none.
  bool ansi = door::ParseNumber(facts.graphics) > 0;
  r.Fact("type", door::DropFileTypeName(file.type));
  r.Fact("caller", name.empty() ? "(none)" : name);
  r.Fact("minutes", std::to_string(minutes));
  r.Fact("ANSI", ansi ? "yes" : "no");
  r.Fact("speed", facts.speed);
  if (file.type == door::DropFileType::Door32) {
    r.Fact("comm", "type " + std::to_string(file.commType) + ", handle " + std::to_string(file.commHandle) +
                       ", node " + std::to_string(file.node));
  }
  r.Fact("line", LineDescription(commandLine, file, r));
  // Judged after all facts are printed, so the sysop sees what was read from the file before being
  // told what is wrong with it.
  if (name.empty()) r.Problem("the drop file gives no caller name");
  if (minutes <= 0) r.Problem("the drop file gives no minutes left; the visit would end at once");
  return minutes;
}

void CheckBulletins(Report& r, const std::string& directory) {
  struct stat st {};
  // The directory is tested before the permission, so that a plain file that can be written is not
  // accepted. The access call tries the permission without leaving a file there, and answers for
  // the real user of the process.
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    r.Problem("--bulletins " + directory + ": not a directory");
  } else if (access(directory.c_str(), W_OK) != 0) {
    r.Problem("--bulletins " + directory + ": cannot be written: " + std::strerror(errno));
  } else {
    r.Ok("bulletins go to " + directory);
  }
}

}  // namespace

// Prints the caller first, because his minutes are needed when the game directory's time limit is
// shown, and then the directory and the bulletins. The result is an exit status: 0 without
// problems, 1 otherwise. Notes do not change it.
int RunCheck(const door::CommandLine& commandLine, std::ostream& out, std::ostream& err) {
  Report r(out, err, !SameOpenFile(1, 2));
  out << "Sleuther " << SLEUTHER_VERSION << " check\n";
  int minutes = CheckCaller(commandLine, r);
  CheckGameDirectory(r, minutes, commandLine.restartProgram);
  if (!commandLine.bulletinsDir.empty()) CheckBulletins(r, commandLine.bulletinsDir);
  out << "\n";
  if (r.problems() == 0) {
    out << "No problems: a visit can start here.\n";
  } else {
    out << r.problems() << (r.problems() == 1 ? " problem" : " problems") << " found.\n";
  }
  // The report must be out before the lock is held, which can take as long as the sysop asked for;
  // otherwise it could sit in the buffer all that time.
  out.flush();
  // Fixed before the probe is held. A failed hold can turn 0 into 1, but a successful one does not
  // cancel the problems found earlier.
  int status = r.problems() == 0 ? 0 : 1;
  if (commandLine.holdLockSeconds > 0) {
    out << "\n";
    if (HoldProbe(commandLine.holdLockSeconds, out, err) != 0) status = 1;
  }
  return status;
}

}  // namespace game
