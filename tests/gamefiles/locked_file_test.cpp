/*
 * Exercises opening a data file under a lock, then reading, replacing and patching it, both
 * directly through LockedFile and as fixed-size records through RecordFile. Each test makes a
 * WorkDir first and then uses bare relative names, so files land in that directory. Faults come
 * from plain functions put into the table that FileCalls() returns; most of them pass the call on
 * to RealFileCalls() after counting, shortening or refusing it. Those functions take no context,
 * so their settings live in globals that outlast a test and must be set before the open that uses
 * them.
 */
#include "gamefiles/locked_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "gamefiles/file_calls.h"
#include "gamefiles/record_file.h"
#include "tests/gamefiles/work_dir.h"

namespace {

using gamefiles::LockedFile;
using gamefiles::Sharing;
using gamefiles::Status;
using sleuther_test::WorkDir;

// Restores the real system calls when a test that replaced some ends.
struct CallsGuard {
  // Resetting here as well lets a test start from the real calls even if an earlier one left a
  // replacement in the table.
  CallsGuard() { gamefiles::FileCalls() = gamefiles::RealFileCalls(); }
  // Runs also when a failed ASSERT returns early from the test body, so a fake cannot leak into
  // the next test or loop row.
  ~CallsGuard() { gamefiles::FileCalls() = gamefiles::RealFileCalls(); }
};

// The `false` is the create flag: a missing file makes the open fail instead of being made.
Status OpenAs(const char* name, Sharing sharing, LockedFile& file) {
  return LockedFile::Open(name, sharing, false, file);
}

TEST(LockedFile, SharingClassesInOneProcess) {
  // OFD locks conflict between two opens even inside one process.
  struct Case {
    Sharing first, second;
    bool secondRefused;
  } cases[] = {
      {Sharing::SharedRead, Sharing::SharedRead, false},
      {Sharing::SharedRead, Sharing::Exclusive, true},
      {Sharing::Exclusive, Sharing::SharedRead, true},
      {Sharing::Exclusive, Sharing::Exclusive, true},
  };
  WorkDir dir;
  WorkDir::Put("wea.dat", "x\r\n");
  for (const Case& c : cases) {
    LockedFile first, second;
    ASSERT_TRUE(OpenAs("wea.dat", c.first, first).ok());
    // The other spelling must lead to the same file, or the two locks would not meet and nothing
    // would be refused.
    Status s = OpenAs("WEA.DAT", c.second, second);
    if (c.secondRefused) {
      EXPECT_TRUE(s.busy());
      EXPECT_EQ(s.code, 70);
      EXPECT_FALSE(second.isOpen());
    } else {
      EXPECT_TRUE(s.ok());
    }
    first.Close();
    // In the shared/shared row `second` is still open at this point, so the line also covers
    // opening again through an object that already holds a file.
    EXPECT_TRUE(OpenAs("wea.dat", c.second, second).ok()) << "released at close";
  }
}

// The child takes `childSharing`, tells the parent, and holds it until told.
TEST(LockedFile, RefusedAcrossProcessesInBothOrders) {
  WorkDir dir;
  // An empty file is enough: the lock has to work with no bytes to cover.
  WorkDir::Put("players.dat", "");
  struct Case {
    Sharing child, parent;
    bool refused;
  } cases[] = {
      {Sharing::Exclusive, Sharing::SharedRead, true},
      {Sharing::SharedRead, Sharing::Exclusive, true},
      {Sharing::SharedRead, Sharing::SharedRead, false},
  };
  for (const Case& c : cases) {
    // Both pipes exist before the fork so that each process inherits them: `ready` carries the
    // child's answer, `done` the parent's permission to leave.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child opens the file after the fork, so the lock belongs to an open of its own and not
    // to one shared with the parent. It leaves by _exit, which runs no destructors and none of the
    // test framework's exit work in the copied process.
    if (child == 0) {
      LockedFile held;
      // The result travels as a byte because a failed expectation in the child would not be
      // counted in the parent.
      char byte = OpenAs("PLAYERS.DAT", c.child, held).ok() ? 'y' : 'n';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
      // Blocks until the parent has tried its own open, which keeps the lock held for the whole
      // attempt.
      if (::read(done[0], &byte, 1) < 0) ::_exit(2);
      ::_exit(0);
    }
    char byte = 0;
    // Waits until the child has its lock; without this the parent could open first and the order
    // under test would be lost.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    LockedFile mine;
    Status s = OpenAs("players.dat", c.parent, mine);
    EXPECT_EQ(s.busy(), c.refused);
    EXPECT_EQ(s.ok(), !c.refused);
    mine.Close();
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status = 0;
    // `held` is not closed explicitly: the kernel drops the lock as the child exits. Waiting for
    // the exit first makes the open below certain to come after the release.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // `mine` holds this lock until the loop body ends. The second row leaves an exclusive one, so
    // the third row's child gets its shared read only because the destructor lets go.
    EXPECT_TRUE(OpenAs("players.dat", c.parent, mine).ok()) << "free once the child is gone";
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  }
}

// A name resolves to the spelling found on disk whatever case was asked for, and to lower case
// when no spelling is there. Opening has to follow the same rule, which the second half checks
// through content and path().
TEST(LockedFile, CaseBlindNames) {
  WorkDir dir;
  WorkDir::Put("PLAYERS.DAT", "upper");
  WorkDir::Put("messages.dat", "lower");
  EXPECT_EQ(gamefiles::ResolveName("players.dat"), "PLAYERS.DAT");
  EXPECT_EQ(gamefiles::ResolveName("Players.Dat"), "PLAYERS.DAT");
  EXPECT_EQ(gamefiles::ResolveName("MESSAGES.DAT"), "messages.dat");
  EXPECT_EQ(gamefiles::ResolveName("TEAMS.DAT"), "teams.dat");  // new files are lower case

  LockedFile file;
  ASSERT_TRUE(OpenAs("players.dat", Sharing::SharedRead, file).ok());
  std::string content;
  ASSERT_TRUE(file.ReadAll(content).ok());
  EXPECT_EQ(content, "upper");
  file.Close();

  // With the create flag set, the missing file is made under the resolved name `teams.dat`, not
  // under the spelling passed in.
  ASSERT_TRUE(LockedFile::Open("TEAMS.DAT", Sharing::Exclusive, true, file).ok());
  EXPECT_EQ(file.path(), "teams.dat");
  EXPECT_TRUE(WorkDir::Exists("teams.dat"));
  file.Close();

  EXPECT_EQ(LockedFile::Open("COUNT.DAT", Sharing::SharedRead, false, file).kind,
            Status::Kind::Failed);
  // A failed open without the create flag must leave nothing behind; lower case is the name a
  // creation would have used.
  EXPECT_FALSE(WorkDir::Exists("count.dat"));
}

int gListings = 0;
// Counts the listing and then performs it, so name lookup still works while it is being measured.
DIR* CountedListing(const char* path) {
  ++gListings;
  return gamefiles::RealFileCalls().opendir(path);
}

// A listing of the directory costs round trips on a shared mount: a name
// is opened under the spelling it was found under (or in lower case) and
// the directory is listed only when that fails.
TEST(LockedFile, AKnownSpellingOpensWithoutAListing) {
  struct Case {
    const char* what;
    const char* onDisk;
    const char* renamedTo;  // before the second open; nullptr: left alone
    // Listings expected in round 0 and in round 1, each counted from zero.
    int firstListings, secondListings;
  } cases[] = {
      {"lower case: never listed", "players.dat", nullptr, 0, 0},
      {"upper case: listed once, then remembered", "PLAYERS.DAT", nullptr, 1, 0},
      {"mixed case: listed once, then remembered", "Players.Dat", nullptr, 1, 0},
      {"renamed meanwhile: listed again and found", "PLAYERS.DAT", "pLAYERS.dat", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallsGuard guard;
    WorkDir dir;
    WorkDir::Put(c.onDisk, "record");
    gamefiles::FileCalls().opendir = CountedListing;
    for (int round = 0; round < 2; ++round) {
      if (round == 1 && c.renamedTo) {
        // The spelling remembered from round 0 is now gone. Its open fails, the directory is
        // listed once more and `pLAYERS.dat` is found, hence 1 and 1 in that row.
        ASSERT_EQ(::rename(c.onDisk, c.renamedTo), 0);
      }
      gListings = 0;
      LockedFile file;
      // The upper-case row asks for the very spelling on disk and still expects one listing: the
      // first try is made in lower case, not in the caller's spelling.
      ASSERT_TRUE(OpenAs("PLAYERS.DAT", Sharing::SharedRead, file).ok());
      std::string content;
      ASSERT_TRUE(file.ReadAll(content).ok());
      EXPECT_EQ(content, "record");
      EXPECT_EQ(file.path(), round == 1 && c.renamedTo ? c.renamedTo : c.onDisk);
      EXPECT_EQ(gListings, round == 0 ? c.firstListings : c.secondListings) << "round " << round;
    }
  }
}

// The size a read relies on is the one seen under the lock; a file that
// grew or shrank through this object's own descriptor still reads whole.
TEST(LockedFile, AReadAfterTheFileChangedUnderTheLockIsWhole) {
  WorkDir dir;
  WorkDir::Put("notes.dat", "0123456789");
  LockedFile file;
  ASSERT_TRUE(OpenAs("notes.dat", Sharing::Exclusive, file).ok());
  EXPECT_EQ(file.sizeAtOpen(), 10u);
  std::string content;
  // Shrinks the file from 10 bytes to 4 behind the recorded size; a read that trusted sizeAtOpen()
  // would expect six bytes that are gone.
  ASSERT_EQ(::ftruncate(file.fd(), 4), 0);
  ASSERT_TRUE(file.ReadAll(content).ok());
  EXPECT_EQ(content, "0123");
  // Sixteen bytes from offset 4 make the file 20 long, twice the size seen at the open.
  ASSERT_EQ(::pwrite(file.fd(), "456789abcdefghij", 16, 4), 16);
  ASSERT_TRUE(file.ReadAll(content).ok());
  // ReadAll replaces what the string held: the "0123" of the earlier read is not kept in front.
  EXPECT_EQ(content, "0123456789abcdefghij");
}

// Callers that spell a name differently must agree on one file, or their locks would not meet. An
// exact match therefore does not win: `Fame.dat` is on disk, yet asking for it gives `FAME.DAT`.
// Once an all lower-case file exists, that one is chosen.
TEST(LockedFile, TwoSpellingsInOneDirectoryStillNameOneFile) {
  WorkDir dir;
  WorkDir::Put("Fame.dat", "a");
  WorkDir::Put("FAME.DAT", "b");
  EXPECT_EQ(gamefiles::ResolveName("fame.dat"), "FAME.DAT");
  EXPECT_EQ(gamefiles::ResolveName("Fame.dat"), "FAME.DAT");
  WorkDir::Put("fame.dat", "c");
  EXPECT_EQ(gamefiles::ResolveName("FAME.DAT"), "fame.dat");
}

TEST(LockedFile, NeverOnStandardDescriptors) {
  WorkDir dir;
  WorkDir::Put("count.dat", " 1\r\n");
  // Closing descriptor 0 makes it the lowest free number, which the next open would receive. The
  // copy kept here restores standard input afterwards.
  int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  ::close(0);
  LockedFile file;
  // The status is only stored for now. An ASSERT at this point could return before descriptor 0 is
  // put back and leave the remaining tests without it.
  Status s = OpenAs("count.dat", Sharing::SharedRead, file);
  int fd = file.fd();
  file.Close();
  ::dup2(saved, 0);
  ::close(saved);
  ASSERT_TRUE(s.ok());
  EXPECT_GT(fd, 2);
}

// Replace puts a new file in the old one's place, so content, mode and lock all have to carry over
// to it, and the open object must read the new file from then on.
TEST(LockedFile, ReplaceSwapsContentAndKeepsTheLock) {
  WorkDir dir;
  WorkDir::Put("lastwin.dat", "old\r\n");
  ::chmod("lastwin.dat", 0640);
  LockedFile file;
  ASSERT_TRUE(OpenAs("lastwin.dat", Sharing::Exclusive, file).ok());
  ASSERT_TRUE(file.Replace("new\r\n").ok());
  EXPECT_EQ(WorkDir::Get("lastwin.dat"), "new\r\n");
  std::string content;
  ASSERT_TRUE(file.ReadAll(content).ok());
  EXPECT_EQ(content, "new\r\n");
  struct stat st {};
  ::stat("lastwin.dat", &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  LockedFile other;
  // Opens by name and so reaches the new file; if only the old file were still locked, this open
  // would succeed.
  EXPECT_TRUE(OpenAs("lastwin.dat", Sharing::SharedRead, other).busy())
      << "the new file is locked as the old one was";
  file.Close();
  EXPECT_TRUE(OpenAs("lastwin.dat", Sharing::SharedRead, other).ok());
  EXPECT_FALSE(other.Replace("x").ok()) << "a shared read cannot replace";
  // Listing gives each name followed by a space, so this also shows that no temporary file was
  // left.
  EXPECT_EQ(WorkDir::Listing(), "lastwin.dat ");
}

// The stale-inode case: an open that got the old file just before another
// node's replace must not lock and read that old file.
bool gReplaceDuringOpen = false;
// The descriptor is taken first and thus refers to the old file, while the name leads to the new
// one by the time it is returned. The flag is cleared before the writer opens, because that open
// comes through this same function and would otherwise recurse without end. The writer's lock is
// gone when its block ends.
int OpenThenLetAnotherNodeReplace(const char* path, int flags, mode_t mode) {
  int fd = gamefiles::RealFileCalls().open(path, flags, mode);
  if (gReplaceDuringOpen) {
    gReplaceDuringOpen = false;
    LockedFile writer;
    EXPECT_TRUE(LockedFile::Open("wea.dat", Sharing::Exclusive, false, writer).ok());
    EXPECT_TRUE(writer.Replace("newer\r\n").ok());
  }
  return fd;
}

TEST(LockedFile, LockAfterAReplaceReopensTheNewFile) {
  CallsGuard guard;
  WorkDir dir;
  WorkDir::Put("wea.dat", "old\r\n");
  gamefiles::FileCalls().open = OpenThenLetAnotherNodeReplace;
  gReplaceDuringOpen = true;
  LockedFile file;
  ASSERT_TRUE(OpenAs("wea.dat", Sharing::Exclusive, file).ok());
  // Shows that the replacement really happened during the open; otherwise the rest would pass
  // without testing the case.
  EXPECT_FALSE(gReplaceDuringOpen);
  std::string content;
  ASSERT_TRUE(file.ReadAll(content).ok());
  EXPECT_EQ(content, "newer\r\n");
  // Read, extend and write back: had the old file been locked and read, the result would be "old"
  // plus "more", and the other node's "newer" would be lost.
  ASSERT_TRUE(file.Replace(content + "more\r\n").ok());
  file.Close();
  EXPECT_EQ(WorkDir::Get("wea.dat"), "newer\r\nmore\r\n");
}

// Injected faults: every other call interrupted, writes of three bytes at
// most, refused locks, failing renames and full disks.
int gCalls = 0;
// One counter serves the four fakes: odd calls fail with EINTR, even ones go through. A call
// repeated at once therefore succeeds on its second try, whichever of the four it is.
int InterruptedOpen(const char* path, int flags, mode_t mode) {
  if (++gCalls % 2) return errno = EINTR, -1;
  return gamefiles::RealFileCalls().open(path, flags, mode);
}
// At most two bytes per call, so the 11 bytes of the test file need at least six successful reads,
// the offset moving on by what each one returned.
ssize_t InterruptedPread(int fd, void* buffer, std::size_t count, off_t offset) {
  if (++gCalls % 2) return errno = EINTR, -1;
  return gamefiles::RealFileCalls().pread(fd, buffer, count < 2 ? count : 2, offset);
}
int InterruptedLock(int fd, struct flock* lock) {
  if (++gCalls % 2) return errno = EINTR, -1;
  return gamefiles::RealFileCalls().setLock(fd, lock);
}
// At most three bytes per call: the five-byte patch below goes out as three bytes at offset 1 and
// two at offset 4, with an interruption before each.
ssize_t ShortPwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  if (++gCalls % 2) return errno = EINTR, -1;
  return gamefiles::RealFileCalls().pwrite(fd, buffer, count < 3 ? count : 3, offset);
}
int FailedRename(const char*, const char*) { return errno = EIO, -1; }
ssize_t DiskFull(int, const void*, std::size_t, off_t) { return errno = ENOSPC, -1; }

TEST(LockedFile, InterruptedCallsAndShortTransfersAreCompleted) {
  CallsGuard guard;
  WorkDir dir;
  WorkDir::Put("sus.dat", "Diane Dec\r\n");
  auto& calls = gamefiles::FileCalls();
  calls.open = InterruptedOpen;
  calls.pread = InterruptedPread;
  calls.setLock = InterruptedLock;
  calls.pwrite = ShortPwrite;
  LockedFile file;
  ASSERT_TRUE(OpenAs("sus.dat", Sharing::Exclusive, file).ok());
  std::string content;
  ASSERT_TRUE(file.ReadAll(content).ok());
  EXPECT_EQ(content, "Diane Dec\r\n");
  ASSERT_TRUE(file.Replace("Veronica Vax\r\nDennis Dell\r\n").ok());
  const std::uint8_t patch[] = {'X', 'Y', 'Z', 'W', 'V'};
  // Offset 1 keeps the first letter and overwrites bytes 1 to 5 in the file that Replace has just
  // put in place; the length stays the same.
  ASSERT_TRUE(file.WriteAt(1, patch).ok());
  file.Close();
  EXPECT_EQ(WorkDir::Get("sus.dat"), "VXYZWVca Vax\r\nDennis Dell\r\n");
}

int gLockError = 0;
// Refuses without asking the system, with whichever error the running row has stored in
// gLockError.
int AnsweredLock(int, struct flock*) { return errno = gLockError, -1; }

// Only "held by another" (EAGAIN, EACCES) is the retried Error 70; what a
// network file system without working locks answers is a failure that says
// so, and is never retried.
TEST(LockedFile, OnlyARefusalIsBusy) {
  struct Case {
    int error;
    bool busy;
  };
  for (const Case& c : {Case{EAGAIN, true}, Case{EACCES, true}, Case{ENOLCK, false}, Case{EINVAL, false},
                        Case{ENOSYS, false}, Case{EIO, false}}) {
    SCOPED_TRACE(std::strerror(c.error));
    CallsGuard guard;
    WorkDir dir;
    WorkDir::Put("teams.dat", "");
    gLockError = c.error;
    gamefiles::FileCalls().setLock = AnsweredLock;
    LockedFile file;
    Status s = OpenAs("TEAMS.DAT", Sharing::SharedRead, file);
    EXPECT_EQ(s.busy(), c.busy);
    // 70 goes with Busy alone; the other failures carry code 0 and explain themselves in the
    // reason.
    EXPECT_EQ(s.code, c.busy ? 70 : 0);
    EXPECT_EQ(s.file, "teams.dat");
    if (!c.busy) {
      EXPECT_EQ(s.reason, std::string("the lock call failed (") + std::strerror(c.error) +
                              "): this file system's locks do not work");
    }
    // A refused lock must not leave the object holding the descriptor it had already opened.
    EXPECT_FALSE(file.isOpen());
  }
}

// Another machine replaces the file by a rename between this machine's
// open and its lock: the network client answers ENOENT or ESTALE. That file
// is opened again (after pauses counted here, never slept), up to about ten
// seconds; what stays replaced is Busy, never "locks do not work".
int gReplacedAnswers = 0;   // how many calls answer gReplacedError
int gReplacedError = 0;
int gPausedMs = 0;
int gOpens = 0;
// Uses up the stored answers and then locks for real, so a row with 2 fails twice and succeeds on
// the third try.
int ReplacedLock(int fd, struct flock* lock) {
  if (gReplacedAnswers > 0) {
    --gReplacedAnswers;
    return errno = gReplacedError, -1;
  }
  return gamefiles::RealFileCalls().setLock(fd, lock);
}
// Counts the open before deciding its answer, so refused opens are included. With gReplacedAnswers
// at 0 it is a plain counter.
int ReplacedOpen(const char* path, int flags, mode_t mode) {
  ++gOpens;
  if (gReplacedAnswers > 0) {
    --gReplacedAnswers;
    return errno = gReplacedError, -1;
  }
  return gamefiles::RealFileCalls().open(path, flags, mode);
}
// Adds up the requested pause in whole milliseconds, so 1 s and 500000000 ns count as 1500, and
// returns 0 as a sleep that ran its full length would.
int CountedPause(const struct timespec* pause, struct timespec*) {
  gPausedMs += static_cast<int>(pause->tv_sec * 1000 + pause->tv_nsec / 1000000);
  return 0;
}

TEST(LockedFile, AFileReplacedOnAnotherMachineIsOpenedAgain) {
  struct Case {
    const char* what;
    bool atOpen;  // the open answers, not the lock
    int error;
    // The rows with 1 << 30 have more answers than the retries can use up within their time limit,
    // so the real call is not reached.
    int answers;
    bool ok;
  } cases[] = {
      {"lock: no such file, twice", false, ENOENT, 2, true},
      {"lock: stale handle, once", false, ESTALE, 1, true},
      {"open: stale handle, three times", true, ESTALE, 3, true},
      {"open: no such file while the name is there", true, ENOENT, 1, true},
      {"lock: replaced for ever", false, ESTALE, 1 << 30, false},
      {"open: replaced for ever", true, ESTALE, 1 << 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallsGuard guard;
    WorkDir dir;
    WorkDir::Put("wea.dat", "grid\r\n");
    gReplacedAnswers = c.answers;
    gReplacedError = c.error;
    gPausedMs = 0;
    auto& calls = gamefiles::FileCalls();
    if (c.atOpen) {
      calls.open = ReplacedOpen;
    } else {
      calls.setLock = ReplacedLock;
    }
    calls.nanosleep = CountedPause;
    LockedFile file;
    Status s = OpenAs("wea.dat", Sharing::Exclusive, file);
    if (c.ok) {
      ASSERT_TRUE(s.ok()) << s.reason;
      std::string content;
      ASSERT_TRUE(file.ReadAll(content).ok());
      EXPECT_EQ(content, "grid\r\n");
      // Some pause must lie between the tries, yet up to three replacements may cost no more than
      // a tenth of a second in total.
      EXPECT_GT(gPausedMs, 0);
      EXPECT_LE(gPausedMs, 100);
    } else {
      EXPECT_TRUE(s.busy()) << s.reason;
      EXPECT_EQ(s.reason.find("locks do not work"), std::string::npos);
      // Nothing sleeps here, so it is the sum of the requested pauses that has to come to about
      // ten seconds before the open gives up.
      EXPECT_GE(gPausedMs, 9000);
      EXPECT_LE(gPausedMs, 11000);
      EXPECT_FALSE(file.isOpen());
    }
  }
}

// A file that is simply missing is no replacement: it fails at once.
TEST(LockedFile, AMissingFileFailsWithoutAWait) {
  CallsGuard guard;
  WorkDir dir;
  gPausedMs = 0;
  gOpens = 0;
  // Needed because the globals outlive a test: the endless rows above leave a huge number of
  // answers, which would turn this missing file into a replaced one.
  gReplacedAnswers = 0;
  auto& calls = gamefiles::FileCalls();
  calls.open = ReplacedOpen;
  calls.nanosleep = CountedPause;
  LockedFile file;
  Status s = OpenAs("wea.dat", Sharing::SharedRead, file);
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(s.busy());
  EXPECT_EQ(gPausedMs, 0);
  // One open in lower case is all: no other spelling exists that would be worth a second try.
  EXPECT_EQ(gOpens, 1);
}

TEST(LockedFile, FailedReplaceKeepsTheOldContent) {
  struct Case {
    const char* what;
    bool failRename;
  } cases[] = {{"rename fails", true}, {"disk full", false}};
  for (const Case& c : cases) {
    CallsGuard guard;
    WorkDir dir;
    WorkDir::Put("count.dat", " 5\r\n");
    LockedFile file;
    ASSERT_TRUE(OpenAs("count.dat", Sharing::Exclusive, file).ok());
    // The fault goes in after the open, so it strikes Replace alone. The failing rename comes when
    // the new content is already written to the temporary file; the full disk stops the writing
    // itself.
    if (c.failRename) {
      gamefiles::FileCalls().rename = FailedRename;
    } else {
      gamefiles::FileCalls().pwrite = DiskFull;
    }
    Status s = file.Replace(" 6\r\n");
    EXPECT_EQ(s.kind, Status::Kind::Failed) << c.what;
    EXPECT_EQ(s.file, "count.dat");
    EXPECT_FALSE(s.reason.empty());
    EXPECT_EQ(WorkDir::Get("count.dat"), " 5\r\n") << c.what;
    EXPECT_EQ(WorkDir::Listing(), "count.dat ") << c.what << ": temporary file removed";
  }
}

TEST(RecordFile, CountsReadsAndAppendsWholeRecords) {
  WorkDir dir;
  // 23 bytes at 10 per record: two whole records and three bytes left over, which Count leaves
  // out.
  WorkDir::Put("players.dat", std::string(10, 'a') + std::string(10, 'b') + "ccc");
  gamefiles::RecordFile file;
  ASSERT_TRUE(gamefiles::RecordFile::Open("PLAYERS.DAT", 10, Sharing::Exclusive, false, file).ok());
  EXPECT_EQ(file.Count(), 2u) << "a torn tail is no record";
  std::vector<std::uint8_t> bytes;
  bool found = false;
  // Records are numbered from 1, so record 2 starts at byte 10.
  ASSERT_TRUE(file.Read(2, bytes, found).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(10, 'b'));
  // Numbers outside 1 to Count() are no error: the read reports success with `found` false.
  for (std::size_t n : {0u, 3u, 99u}) {
    ASSERT_TRUE(file.Read(n, bytes, found).ok());
    EXPECT_FALSE(found) << n;
  }
  std::vector<std::uint8_t> record(10, 'z');
  // With two records, 3 is the highest number that may be written; 4 would leave a hole where
  // record 3 belongs.
  EXPECT_FALSE(file.Write(4, record).ok()) << "no gaps";
  // The append starts at byte 20, right after the last whole record, and so overwrites the torn
  // "ccc". The file ends at exactly 30 bytes.
  ASSERT_TRUE(file.Write(3, record).ok());
  EXPECT_EQ(file.Count(), 3u);
  ASSERT_TRUE(file.Write(1, std::vector<std::uint8_t>(10, 'y')).ok());
  file.Close();
  EXPECT_EQ(WorkDir::Get("players.dat"),
            std::string(10, 'y') + std::string(10, 'b') + std::string(10, 'z'));

  gamefiles::RecordFile created;
  ASSERT_TRUE(gamefiles::RecordFile::Open("MESSAGES.DAT", 299, Sharing::Exclusive, true, created).ok());
  EXPECT_EQ(created.Count(), 0u);
  EXPECT_TRUE(WorkDir::Exists("messages.dat"));
}

// A FIFO, a directory or a device in a data file's place: refused at once
// in both classes, with the file and the reason, even with nobody at the
// other end of the FIFO (an open that waited would hang this test).
TEST(LockedFile, NotARegularFileIsRefusedWithoutBlocking) {
  WorkDir dir;
  ASSERT_EQ(::mkfifo("lastwin.dat", 0644), 0);
  ASSERT_EQ(::mkdir("fame.dat", 0755), 0);
  ASSERT_EQ(::symlink("/dev/zero", "count.dat"), 0);
  struct Case {
    const char* name;
    Sharing sharing;
    bool create;
  } cases[] = {
      {"LASTWIN.DAT", Sharing::SharedRead, false}, {"lastwin.dat", Sharing::Exclusive, true},
      {"fame.dat", Sharing::SharedRead, false},    {"count.dat", Sharing::SharedRead, false},
      {"count.dat", Sharing::Exclusive, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.sharing == Sharing::Exclusive ? " exclusive" : " shared"));
    LockedFile file;
    Status s = LockedFile::Open(c.name, c.sharing, c.create, file);
    EXPECT_EQ(s.kind, Status::Kind::Failed);
    // The link to a device must report the kind of file behind it, with the same reason as the
    // FIFO and the directory.
    EXPECT_EQ(s.reason, "not a regular file");
    EXPECT_FALSE(file.isOpen());
  }
  LockedFile file;
  // Kept out of the table because the system itself refuses to open a directory for writing, so
  // the reason may differ; only the kind and the file name are checked.
  Status s = LockedFile::Open("fame.dat", Sharing::Exclusive, true, file);
  EXPECT_EQ(s.kind, Status::Kind::Failed) << "a directory cannot be opened for writing";
  EXPECT_EQ(s.file, "fame.dat");
}

int NoRoomLeft(int, int, off_t, off_t) {
  errno = ENOSPC;
  return -1;
}

// Lets four bytes through while more than four are wanted. A 10-byte record goes 4, then 4 of the
// remaining 6, then fails on the last 2, so eight bytes are on disk that have to be taken away
// again.
ssize_t HalfARecordThenFull(int fd, const void* buffer, std::size_t count, off_t offset) {
  if (count > 4) return gamefiles::RealFileCalls().pwrite(fd, buffer, 4, offset);
  errno = ENOSPC;
  return -1;
}

// On a full disk an appended record lands whole or not at all: the file
// keeps its size and bytes, and the reason says so.
TEST(RecordFile, AnAppendOnAFullDiskLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    bool roomRefused;  // else the room is there but the write stops half way
  } cases[] = {{"no room to take", true}, {"the write stops half way", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallsGuard guard;
    WorkDir dir;
    WorkDir::Put("players.dat", std::string(20, 'a'));
    gamefiles::RecordFile file;
    ASSERT_TRUE(gamefiles::RecordFile::Open("players.dat", 10, Sharing::Exclusive, false, file).ok());
    if (c.roomRefused) {
      gamefiles::FileCalls().fallocate = NoRoomLeft;
    } else {
      gamefiles::FileCalls().pwrite = HalfARecordThenFull;
    }
    // Record 3 of a two-record file is an append, the case that needs new room; the file would
    // grow from 20 to 30 bytes.
    Status s = file.Write(3, std::vector<std::uint8_t>(10, 'z'));
    // Back to the real calls before the checks, so they look at the file without the fault.
    gamefiles::FileCalls() = gamefiles::RealFileCalls();
    EXPECT_EQ(s.kind, Status::Kind::Failed);
    EXPECT_EQ(s.file, "players.dat");
    EXPECT_EQ(s.reason, "no space left on device");
    EXPECT_EQ(file.Count(), 2u);
    file.Close();
    EXPECT_EQ(WorkDir::Get("players.dat"), std::string(20, 'a'));
  }
}

// A data file that is a symbolic link is followed only when every link on
// the way is root's or the directory owner's and the file it leads to is
// the directory owner's; anything else is refused, opened for neither
// reading nor writing, and the file behind it stays as it was.
TEST(LockedFile, ALinkIsFollowedOnlyWhenTheDirectoryOwnerCouldHaveMadeIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  // Two arbitrary user ids, different from each other and from root's 0.
  const uid_t owner = 1234, other = 5678;
  struct Case {
    const char* what;
    std::vector<uid_t> links;  // owner of each link, the name's first
    uid_t target;
    gamefiles::Links rule;
    bool followed;
  } cases[] = {
      {"the owner's link to the owner's file", {owner}, owner, gamefiles::Links::DirectoryOwners, true},
      {"root's link to the owner's file", {0}, owner, gamefiles::Links::DirectoryOwners, true},
      {"two links of the owner's", {owner, owner}, owner, gamefiles::Links::DirectoryOwners, true},
      {"another user's link", {other}, owner, gamefiles::Links::DirectoryOwners, false},
      {"the owner's link to another user's file", {owner}, other, gamefiles::Links::DirectoryOwners, false},
      {"the owner's link to root's file", {owner}, 0, gamefiles::Links::DirectoryOwners, false},
      {"another user's link further on", {owner, other}, owner, gamefiles::Links::DirectoryOwners, false},
      {"a file that is never a link", {owner}, owner, gamefiles::Links::Never, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    // Makes `owner` the owner of the directory that holds data.dat, against which links and target
    // are judged.
    ASSERT_EQ(::chown(".", owner, owner), 0);
    ::mkdir("elsewhere", 0755);
    // The directory `elsewhere` stays root's, so the rows that are followed show that its owner is
    // not the one compared.
    WorkDir::Put("elsewhere/target", "as it was\n");
    ASSERT_EQ(::chown("elsewhere/target", c.target, c.target), 0);
    // data.dat -> hop1 -> ... -> elsewhere/target
    std::string next = "elsewhere/target";
    // Builds the chain from its far end. With two links, i = 1 makes hop1 pointing to
    // elsewhere/target, then i = 0 makes data.dat pointing to hop1. Testing before the decrement
    // ends the loop at 0 without wrapping the unsigned index.
    for (std::size_t i = c.links.size(); i-- > 0;) {
      std::string name = i == 0 ? "data.dat" : "hop" + std::to_string(i);
      ASSERT_EQ(::symlink(next.c_str(), name.c_str()), 0);
      // lchown changes the link itself; chown would follow it and change the target's owner
      // instead.
      ASSERT_EQ(::lchown(name.c_str(), c.links[i], c.links[i]), 0);
      next = name;
    }
    // Shared comes first and only reads; the exclusive round then replaces the content, which the
    // check after the loop looks for.
    for (Sharing sharing : {Sharing::SharedRead, Sharing::Exclusive}) {
      LockedFile file;
      Status status = LockedFile::Open("data.dat", sharing, false, file, c.rule);
      EXPECT_EQ(status.ok(), c.followed) << status.reason;
      if (!c.followed) {
        EXPECT_NE(status.reason.find("not followed"), std::string::npos) << status.reason;
      }
      if (status.ok() && sharing == Sharing::Exclusive) {
        EXPECT_TRUE(file.Replace("new\n").ok());
      }
    }
    struct stat st {};
    // lstat looks at the name itself, while stat would follow the link. A replacement renamed onto
    // data.dat instead of onto the target would show up here as a regular file.
    ASSERT_EQ(::lstat("data.dat", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(WorkDir::Get("elsewhere/target"), c.followed ? "new\n" : "as it was\n");
  }
}

}  // namespace
