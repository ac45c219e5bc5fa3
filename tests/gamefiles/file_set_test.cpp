// Commits of several files and the mystery lock: all files change or none,
// files are taken all or none, a commit cut off at any instant after its
// commit point is finished by the next program, and a committer keeps new
// holders out while it waits for the current ones.
#include "gamefiles/file_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/mystery_lock.h"
#include "tests/gamefiles/work_dir.h"

namespace {

using gamefiles::BusyWait;
using gamefiles::FileSet;
using gamefiles::LockedFile;
using gamefiles::MysteryLock;
using gamefiles::Sharing;
using gamefiles::Status;
using sleuther_test::WorkDir;

const std::vector<std::string> kNames = {"accuse.dat", "wea.dat", "count.dat"};

void PutOld() {
  WorkDir::Put("accuse.dat", "old solution\r\n");
  WorkDir::Put("wea.dat", "old grid\r\n");
  // count.dat is missing: the commit makes it.
}

std::string Contents() {
  std::string all;
  for (const std::string& name : kNames) {
    all += name + "=" + (WorkDir::Exists(name) ? WorkDir::Get(name) : std::string("<none>")) + " ";
  }
  return all;
}

const std::string kOld = "accuse.dat=old solution\r\n wea.dat=old grid\r\n count.dat=<none> ";
const std::string kNew = "accuse.dat=new solution\r\n wea.dat=new grid\r\n count.dat= 1\r\n ";

Status StageNew(FileSet& set) {
  Status s = set.Stage("accuse.dat", "new solution\r\n");
  if (s.ok()) s = set.Stage("wea.dat", "new grid\r\n");
  if (s.ok()) s = set.Stage("count.dat", " 1\r\n");
  return s;
}

BusyWait NoWait() { return BusyWait{0, 0, [](int) {}}; }

TEST(FileSet, EveryFileChangesAtTheCommitOrNone) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "dropped before the commit");
    WorkDir dir;
    PutOld();
    {
      FileSet set;
      ASSERT_TRUE(FileSet::Take(kNames, NoWait(), set).ok());
      EXPECT_TRUE(set.Exists("wea.dat"));
      EXPECT_FALSE(set.Exists("count.dat"));
      std::string current;
      ASSERT_TRUE(set.Current("wea.dat").ReadAll(current).ok());
      EXPECT_EQ(current, "old grid\r\n");
      ASSERT_TRUE(StageNew(set).ok());
      EXPECT_EQ(Contents(), kOld) << "nothing changes before the commit";
      if (commit) {
        ASSERT_TRUE(set.Commit().ok());
        ASSERT_TRUE(set.Current("count.dat").ReadAll(current).ok());
        EXPECT_EQ(current, " 1\r\n") << "the set holds the new files";
        LockedFile other;
        EXPECT_TRUE(LockedFile::Open("count.dat", Sharing::SharedRead, false, other).busy())
            << "held until the set is let go";
      }
    }
    EXPECT_EQ(Contents(), commit ? kNew : kOld);
    EXPECT_EQ(WorkDir::Listing(), commit ? ".sleuther.lock accuse.dat count.dat wea.dat "
                                         : ".sleuther.lock accuse.dat wea.dat ");
  }
}

// One file held by another program: everything is let go between attempts
// (the other files and the mystery lock free for others meanwhile), and at
// the end of the wait the busy file is named and nothing has changed.
TEST(FileSet, FilesAreTakenAllOrNone) {
  for (bool letsGo : {true, false}) {
    SCOPED_TRACE(letsGo ? "let go after 300 ms" : "held throughout");
    WorkDir dir;
    PutOld();
    auto holder = std::make_unique<LockedFile>();
    ASSERT_TRUE(LockedFile::Open("wea.dat", Sharing::SharedRead, false, *holder).ok());
    int slept = 0, othersFree = 0;
    BusyWait wait{1000, 100, [&](int ms) {
                    slept += ms;
                    LockedFile other;
                    MysteryLock lock;
                    othersFree += LockedFile::Open("accuse.dat", Sharing::Exclusive, false, other).ok() &&
                                  lock.TryShared().ok();
                    if (letsGo && slept >= 300) holder.reset();
                  }};
    FileSet set;
    Status s = FileSet::Take(kNames, wait, set);
    EXPECT_EQ(othersFree, slept / 100) << "nothing held while waiting";
    if (letsGo) {
      ASSERT_TRUE(s.ok());
      EXPECT_EQ(slept, 300);
      continue;
    }
    EXPECT_TRUE(s.busy());
    EXPECT_EQ(s.file, "wea.dat");
    EXPECT_EQ(slept, 1000);
    LockedFile other;
    EXPECT_TRUE(LockedFile::Open("accuse.dat", Sharing::Exclusive, false, other).ok());
    EXPECT_EQ(Contents(), kOld);
  }
}

// The child's commit ends with a kill after `renames` renames (the journal's
// own rename is the first); -1: before the journal is written.
int gRenamesLeft = 0;
int RenameThenDie(const char* from, const char* to) {
  if (gRenamesLeft-- == 0) ::_exit(9);
  return gamefiles::RealFileCalls().rename(from, to);
}

void CommitKilledAfter(int renames) {
  pid_t child = ::fork();
  if (child == 0) {
    FileSet set;
    if (!FileSet::Take(kNames, NoWait(), set).ok() || !StageNew(set).ok()) ::_exit(1);
    gRenamesLeft = renames;
    gamefiles::FileCalls().rename = RenameThenDie;
    set.Commit();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
}

// Killed at every instant of its commit: before the journal (the old files
// stand) and after it, with 0 to 2 of the 3 files in place (the new ones stand
// once the next program has taken the lock).
TEST(FileSet, ACommitCutOffAnywhereIsFinishedOrNeverHappened) {
  for (int renames = 0; renames <= 3; ++renames) {
    SCOPED_TRACE(std::to_string(renames) + " renames before the kill");
    WorkDir dir;
    PutOld();
    CommitKilledAfter(renames);
    const bool pastTheCommitPoint = renames >= 1;
    EXPECT_EQ(gamefiles::CommitPending(), pastTheCommitPoint);
    {
      FileSet next;
      ASSERT_TRUE(FileSet::Take({"count.dat"}, NoWait(), next).ok());
      EXPECT_FALSE(gamefiles::CommitPending());
    }
    EXPECT_EQ(Contents(), pastTheCommitPoint ? kNew : kOld);
    // What the killed run staged goes with the next replacement of each file.
    LockedFile file;
    ASSERT_TRUE(LockedFile::Open("wea.dat", Sharing::Exclusive, false, file).ok());
    ASSERT_TRUE(file.Replace("later\r\n").ok());
    file.Close();
    std::string listing = WorkDir::Listing();
    EXPECT_EQ(listing.find(".wea.dat."), std::string::npos) << listing;
    EXPECT_EQ(listing.find(".sleuther.commit"), std::string::npos) << listing;
  }
}

std::string Journal(const std::string& temporary, const std::string& target) {
  return "sleuther commit 1\n" + temporary + '\0' + target + '\0' + "end\n";
}

// Recovery renames only a temporary that stands beside its target and bears
// its name; anything else in a journal is left alone.
TEST(FileSet, AJournalMovesNothingButTemporariesOfItsTargets) {
  struct Case {
    const char* what;
    std::string journal;
  } cases[] = {
      {"not a temporary", Journal("victim.dat", "wea.dat")},
      {"another directory", Journal("sub/.wea.dat.7.tmp", "wea.dat")},
      {"another file's temporary", Journal(".fame.dat.7.tmp", "wea.dat")},
      {"garbled", "not a journal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    ::mkdir("sub", 0755);
    for (const char* name : {"victim.dat", "sub/.wea.dat.7.tmp", ".fame.dat.7.tmp", "wea.dat"}) {
      WorkDir::Put(name, name);
    }
    WorkDir::Put(gamefiles::kCommitJournal, c.journal);
    MysteryLock lock;
    BusyWait wait = NoWait();
    gamefiles::Waiter waiter(wait);
    ASSERT_TRUE(lock.TryExclusive(waiter, 0).ok());
    ASSERT_TRUE(gamefiles::FinishCutOffCommit().ok());
    EXPECT_FALSE(gamefiles::CommitPending());
    EXPECT_EQ(WorkDir::Get("wea.dat"), "wea.dat");
    EXPECT_EQ(WorkDir::Get("victim.dat"), "victim.dat");
  }
}

// Whoever may write the directory plants a link under the journal's
// temporary name, again and again, while commits run: no commit ever writes
// through it; a commit that finds the name taken fails, and changes nothing.
TEST(FileSet, APlantedJournalTemporaryIsNeverWrittenThrough) {
  WorkDir dir;
  const std::string victim = dir.path() + "/victim";
  WorkDir::Put(victim, "not a journal\n");
  const std::string planted = std::string(gamefiles::kCommitJournal) + "." + std::to_string(::getpid()) + ".tmp";
  std::atomic<bool> stop{false};
  std::thread planter([&] {
    while (!stop) {
      ::symlink(victim.c_str(), planted.c_str());
      std::this_thread::yield();
    }
  });
  int committed = 0;
  for (int round = 0; round < 300; ++round) {
    PutOld();
    FileSet set;
    if (!FileSet::Take(kNames, NoWait(), set).ok()) continue;
    Status s = StageNew(set);
    if (s.ok()) s = set.Commit();
    set.Release();
    if (s.ok()) ++committed;
    EXPECT_TRUE(Contents() == (s.ok() ? kNew : kOld)) << Contents();
    EXPECT_EQ(WorkDir::Get(victim), "not a journal\n");
    if (WorkDir::Exists("count.dat")) ::unlink("count.dat");
  }
  stop = true;
  planter.join();
  EXPECT_EQ(WorkDir::Get(victim), "not a journal\n");
  struct stat st {};
  ASSERT_EQ(::lstat(victim.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A committer turns new holders away at once and waits for the ones inside
// an operation; one that never lets go makes it give up, holding nothing.
// A process number that no process has now: a child's, once it is reaped.
pid_t GonePid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Half-made identity files: a gone process's goes at once, a live one's
// only once it is older than a minute (its writer may be on another
// machine); a link goes as a name, what it names stays.
TEST(MysteryId, HalfMadeIdentitiesOfGoneProcessesAreRemoved) {
  WorkDir dir;
  const std::time_t made = 1'800'000'000;
  const std::string self = std::to_string(::getpid()), gone = std::to_string(GonePid());
  auto temp = [](const std::string& pid) { return std::string(gamefiles::kMysteryIdFile) + "." + pid + ".tmp"; };
  WorkDir::Put("victim", "keep\n");
  struct Case {
    std::string name;
    bool link;
    std::time_t now;
    bool removed;
  } cases[] = {
      {temp(gone), false, made + 5, true},
      {temp(self), false, made + 5, false},
      {temp(self), false, made + 60, false},
      {temp(self), false, made + 61, true},
      {temp("99999999999999999999"), false, made, true},
      {temp("0"), false, made, true},
      {temp(gone), true, made, true},
      {temp(self), true, made + 61, true},
      {std::string(gamefiles::kMysteryIdFile) + ".tmp", false, made + 3600, false},
      {std::string(gamefiles::kMysteryIdFile) + ".12x.tmp", false, made + 3600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.link ? " (a link)" : "") + " at +" + std::to_string(c.now - made));
    if (c.link) {
      ASSERT_EQ(::symlink("victim", c.name.c_str()), 0);
    } else {
      WorkDir::Put(c.name, "sleuther mystery 1\n");
    }
    struct timespec times[2] = {{made, 0}, {made, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, c.name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    std::vector<std::string> removed = gamefiles::RemoveGoneIdentityTemporaries(c.now);
    EXPECT_EQ(removed, c.removed ? std::vector<std::string>{c.name} : std::vector<std::string>{});
    struct stat st {};
    EXPECT_EQ(::lstat(c.name.c_str(), &st) == 0, !c.removed);
    EXPECT_EQ(WorkDir::Get("victim"), "keep\n");
    ::unlink(c.name.c_str());
  }
}

// Restart and nightly take the mystery lock alone through FileSet::Take,
// and clear what a kill during an identity's making left.
TEST(MysteryId, TakingTheMysteryLockAloneClearsHalfMadeIdentities) {
  WorkDir dir;
  PutOld();
  const std::string left = std::string(gamefiles::kMysteryIdFile) + "." + std::to_string(GonePid()) + ".tmp";
  WorkDir::Put(left, "sleuther mystery 1\n");
  FileSet set;
  ASSERT_TRUE(FileSet::Take(kNames, NoWait(), set).ok());
  EXPECT_FALSE(WorkDir::Exists(left));
}

TEST(MysteryLock, ACommitterKeepsNewHoldersOutAndWaitsForTheOthers) {
  for (bool letsGo : {true, false}) {
    SCOPED_TRACE(letsGo ? "the holder lets go" : "the holder stays");
    WorkDir dir;
    auto holder = std::make_unique<MysteryLock>();
    MysteryLock second;
    ASSERT_TRUE(holder->TryShared().ok());
    ASSERT_TRUE(second.TryShared().ok()) << "holders share it";
    second.Release();
    int slept = 0, turnedAway = 0;
    BusyWait wait{10000, 100, [&](int ms) {
                    slept += ms;
                    MysteryLock newcomer;
                    turnedAway += newcomer.TryShared().busy();
                    if (letsGo && slept >= 50) holder.reset();
                  }};
    gamefiles::Waiter waiter(wait);
    MysteryLock committer;
    Status s = committer.TryExclusive(waiter, 200);
    EXPECT_GT(turnedAway, 0);
    EXPECT_EQ(turnedAway, slept / 5) << "every newcomer turned away while it waited";
    if (letsGo) {
      EXPECT_TRUE(s.ok());
      EXPECT_EQ(slept, 50);
      EXPECT_TRUE(second.TryShared().busy());
    } else {
      EXPECT_TRUE(s.busy());
      EXPECT_EQ(slept, 200);
      EXPECT_FALSE(committer.held());
      EXPECT_TRUE(second.TryShared().ok()) << "nothing kept after giving up";
    }
  }
}

// Puts one slot of the file call table back when the test ends.
template <typename Slot>
class SlotSwap {
 public:
  SlotSwap(Slot& slot, Slot replacement) : slot_(slot), saved_(slot) { slot_ = replacement; }
  ~SlotSwap() { slot_ = saved_; }

 private:
  Slot& slot_;
  Slot saved_;
};

int gLockFileOpens = 0;
int gDroppedLocks = 0;  // lock calls still to be answered ESTALE
int CountedLockFileOpen(const char* path, int flags, mode_t mode) {
  gLockFileOpens += std::string(path) == gamefiles::kMysteryLockFile;
  return gamefiles::RealFileCalls().open(path, flags, mode);
}
int DroppingLock(int fd, struct flock* lock) {
  if (gDroppedLocks > 0 && lock->l_type != F_UNLCK) {
    --gDroppedLocks;
    errno = ESTALE;
    return -1;
  }
  return gamefiles::RealFileCalls().setLock(fd, lock);
}

// A visit opens the lock file once and takes the lock for each operation
// on that descriptor; a release really lets go, and a descriptor that the
// file system dropped is opened afresh.
TEST(MysteryLock, OneDescriptorServesEveryOperation) {
  WorkDir dir;
  SlotSwap open(gamefiles::FileCalls().open, &CountedLockFileOpen);
  SlotSwap lock(gamefiles::FileCalls().setLock, &DroppingLock);
  gLockFileOpens = 0;
  MysteryLock visit;
  for (int operation = 0; operation < 3; ++operation) {
    ASSERT_TRUE(visit.TryShared().ok());
    EXPECT_TRUE(visit.held());
    visit.Release();
    EXPECT_FALSE(visit.held());
    BusyWait none{0, 5, [](int) {}};
    gamefiles::Waiter waiter(none);
    MysteryLock committer;
    EXPECT_TRUE(committer.TryExclusive(waiter, 0).ok()) << "let go after operation " << operation;
    EXPECT_TRUE(visit.TryShared().busy()) << "a commit keeps the visit out";
    EXPECT_FALSE(visit.held());
  }
  EXPECT_EQ(gLockFileOpens, 4) << "the visit's once, each committer's";
  gLockFileOpens = 0;
  gDroppedLocks = 1;
  EXPECT_TRUE(visit.TryShared().ok());
  EXPECT_EQ(gLockFileOpens, 1) << "opened afresh once the old descriptor failed";
  gDroppedLocks = 2;
  visit.Release();
  gLockFileOpens = 0;
  Status s = visit.TryShared();
  EXPECT_EQ(s.kind, Status::Kind::Failed) << "a fresh descriptor that fails too is the file system's fault";
  EXPECT_FALSE(visit.held());
  EXPECT_EQ(gLockFileOpens, 1);
}

// The seal: written by a shared holder, read by anyone with the
// descriptor, broken on disk by every holder of the lock alone before it
// goes on, and never read from bytes that are not a whole seal.
TEST(MysteryLock, TheSealStandsUntilAHolderAloneBreaksIt) {
  WorkDir dir;
  const gamefiles::MysteryId id = gamefiles::NewMysteryId();
  const std::string sealed = "sleuther lock 1\nmystery " + id.Text() + "\n";
  const std::string broken = "sleuther lock 1\nmystery " + std::string(32, '-') + "\n";
  MysteryLock visit;
  gamefiles::MysteryId read;
  EXPECT_FALSE(visit.ReadSeal(read)) << "no descriptor yet";
  ASSERT_TRUE(visit.TryShared().ok());
  EXPECT_FALSE(visit.ReadSeal(read)) << "a new lock file holds none";
  visit.Seal(id);
  ASSERT_TRUE(visit.ReadSeal(read));
  EXPECT_EQ(read, id);
  EXPECT_EQ(WorkDir::Get(gamefiles::kMysteryLockFile), sealed);
  visit.Release();
  ASSERT_TRUE(visit.ReadSeal(read)) << "read without the lock between operations";

  gamefiles::MysteryId other = gamefiles::NewMysteryId();
  visit.Seal(other);
  EXPECT_EQ(WorkDir::Get(gamefiles::kMysteryLockFile), sealed) << "only a holder seals";

  BusyWait none{0, 5, [](int) {}};
  gamefiles::Waiter waiter(none);
  {
    MysteryLock committer;
    ASSERT_TRUE(committer.TryExclusive(waiter, 0).ok());
    EXPECT_EQ(WorkDir::Get(gamefiles::kMysteryLockFile), broken) << "broken before the holder alone goes on";
    EXPECT_FALSE(visit.ReadSeal(read));
  }
  ASSERT_TRUE(visit.TryShared().ok());
  visit.Seal(other);
  EXPECT_TRUE(visit.ReadSeal(read));
  EXPECT_EQ(read, other);
  visit.Release();

  for (const std::string& garbled : {sealed.substr(0, sealed.size() - 1), sealed + "x",
                                     "sleuther lock 1\nmystery " + std::string(32, 'A') + "\n", std::string()}) {
    WorkDir::Put(gamefiles::kMysteryLockFile, garbled);
    EXPECT_FALSE(visit.ReadSeal(read)) << garbled;
  }
}

// A seal that cannot be broken (the disk fails the write) keeps the holder
// alone out: going on would leave visits trusting a mystery it replaces.
ssize_t FailingPwrite(int, const void*, std::size_t, off_t) {
  errno = EIO;
  return -1;
}

TEST(MysteryLock, ASealThatCannotBeBrokenRefusesTheHolderAlone) {
  WorkDir dir;
  MysteryLock visit;
  ASSERT_TRUE(visit.TryShared().ok());
  visit.Seal(gamefiles::NewMysteryId());
  visit.Release();
  BusyWait none{0, 5, [](int) {}};
  gamefiles::Waiter waiter(none);
  MysteryLock committer;
  {
    SlotSwap write(gamefiles::FileCalls().pwrite, &FailingPwrite);
    Status s = committer.TryExclusive(waiter, 0);
    EXPECT_EQ(s.kind, Status::Kind::Failed);
    EXPECT_FALSE(committer.held());
  }
  EXPECT_TRUE(visit.TryShared().ok()) << "nothing held after the refusal";
}

// What a commit asks of the disk, in order: "sync NAME", "writeback NAME
// FROM TO" (bytes FROM to TO), "rename FROM TO".
std::vector<std::string> gDiskCalls;

std::string NameOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string target;
  if (!gamefiles::sys::Readlink(link, target)) return "?";
  return target.substr(target.rfind('/') + 1);
}

// Every staged file is synced before the commit point, however it was
// handed to the disk on the way; a large one is handed over while it is
// written, each byte once.
TEST(FileSet, EveryStagedFileIsOnTheDiskBeforeTheCommitPoint) {
  WorkDir dir;
  PutOld();
  gDiskCalls.clear();
  SlotSwap sync(gamefiles::FileCalls().fsync, +[](int fd) {
    gDiskCalls.push_back("sync " + NameOf(fd));
    return gamefiles::RealFileCalls().fsync(fd);
  });
  SlotSwap writeback(gamefiles::FileCalls().syncFileRange, +[](int fd, off_t from, off_t length, unsigned flags) {
    gDiskCalls.push_back("writeback " + NameOf(fd) + " " + std::to_string(from) + " " +
                         std::to_string(length == 0 ? -1 : from + length));
    return gamefiles::RealFileCalls().syncFileRange(fd, from, length, flags);
  });
  SlotSwap rename(gamefiles::FileCalls().rename, +[](const char* from, const char* to) {
    gDiskCalls.push_back(std::string("rename ") + from + " " + to);
    return gamefiles::RealFileCalls().rename(from, to);
  });
  FileSet set;
  ASSERT_TRUE(FileSet::Take(kNames, NoWait(), set).ok());
  ASSERT_TRUE(set.Stage("accuse.dat", "new solution\r\n").ok());
  ASSERT_TRUE(set.Stage("count.dat", " 1\r\n").ok());
  gamefiles::Replacement* grid = nullptr;
  ASSERT_TRUE(set.BeginStage("wea.dat", grid).ok());
  const std::string piece(300000, 'g');
  constexpr std::uint64_t kPieces = 12;
  for (std::uint64_t i = 0; i < kPieces; ++i) ASSERT_TRUE(grid->Append(piece).ok());
  const std::string gridTemp = grid->temporary().substr(grid->temporary().rfind('/') + 1);
  const std::size_t beforeCommit = gDiskCalls.size();
  ASSERT_TRUE(set.Commit().ok());

  // The large file's ranges follow each other from the start, inside it.
  std::uint64_t next = 0;
  std::size_t handedEarly = 0;
  for (std::size_t i = 0; i < gDiskCalls.size(); ++i) {
    unsigned long long from = 0;
    long long to = 0;
    if (gDiskCalls[i].rfind("writeback " + gridTemp + " ", 0) != 0) continue;
    ASSERT_EQ(std::sscanf(gDiskCalls[i].c_str() + 11 + gridTemp.size(), "%llu %lld", &from, &to), 2)
        << gDiskCalls[i];
    EXPECT_EQ(from, next) << gDiskCalls[i];
    EXPECT_GT(to, static_cast<long long>(from)) << gDiskCalls[i];
    EXPECT_LE(to, static_cast<long long>(kPieces * piece.size())) << gDiskCalls[i];
    next = static_cast<std::uint64_t>(to);
    if (i < beforeCommit) ++handedEarly;
  }
  EXPECT_GT(handedEarly, 0u) << "handed to the disk while it was written";

  auto journal = std::find_if(gDiskCalls.begin(), gDiskCalls.end(), [](const std::string& call) {
    return call.rfind("rename .sleuther.commit.", 0) == 0;
  });
  ASSERT_NE(journal, gDiskCalls.end());
  std::vector<std::string> before(gDiskCalls.begin(), journal);
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    auto synced = std::find_if(before.begin(), before.end(), [&](const std::string& call) {
      return call.rfind("sync ." + name + ".", 0) == 0;
    });
    EXPECT_NE(synced, before.end()) << "staged and synced before the journal";
  }
  EXPECT_EQ(WorkDir::Get("wea.dat").size(), kPieces * piece.size());
}

TEST(MysteryId, AnOldDirectoryGainsOneIdentityOnce) {
  WorkDir dir;
  gamefiles::MysteryId none, first, again;
  ASSERT_TRUE(gamefiles::ReadMysteryId(none).ok());
  EXPECT_FALSE(none.known) << "no mystery, no identity";
  EXPECT_FALSE(WorkDir::Exists(gamefiles::kMysteryIdFile));

  WorkDir::Put("ACCUSE.DAT", "BFH\r\n");
  ASSERT_TRUE(gamefiles::ReadMysteryId(first).ok());
  EXPECT_TRUE(first.known);
  const std::string stored = WorkDir::Get(gamefiles::kMysteryIdFile);
  EXPECT_EQ(stored, gamefiles::MysteryIdFileText(first));
  ASSERT_TRUE(gamefiles::ReadMysteryId(again).ok());
  EXPECT_EQ(first, again);
  EXPECT_EQ(WorkDir::Get(gamefiles::kMysteryIdFile), stored) << "given once";
  EXPECT_EQ(WorkDir::Listing(), ".sleuther.mystery ACCUSE.DAT ") << "no temporary left";

  // accuse.dat alone replaced (a sysop's edit): still the same mystery.
  LockedFile file;
  ASSERT_TRUE(LockedFile::Open("accuse.dat", Sharing::Exclusive, false, file).ok());
  ASSERT_TRUE(file.Replace("BFH\r\n").ok());
  ASSERT_TRUE(gamefiles::ReadMysteryId(again).ok());
  EXPECT_EQ(first, again);
}

// Two clients of one network file system report different devices for
// the same files; the identity does not depend on them.
TEST(MysteryId, ClientsThatSeeOtherDevicesAgree) {
  WorkDir dir;
  WorkDir::Put("accuse.dat", "BFH\r\n");
  gamefiles::MysteryId here, there;
  ASSERT_TRUE(gamefiles::ReadMysteryId(here).ok());
  auto& calls = gamefiles::FileCalls();
  static int shift = 0;
  SlotSwap stat(calls.stat, +[](const char* path, struct stat* st) {
    int r = gamefiles::RealFileCalls().stat(path, st);
    st->st_dev += static_cast<dev_t>(shift);
    return r;
  });
  SlotSwap fstat(calls.fstat, +[](int fd, struct stat* st) {
    int r = gamefiles::RealFileCalls().fstat(fd, st);
    st->st_dev += static_cast<dev_t>(shift);
    return r;
  });
  shift = 1;
  ASSERT_TRUE(gamefiles::ReadMysteryId(there).ok());
  EXPECT_EQ(here, there);
}

// Two machines give an old directory its identity at the same instant:
// the one that links second reads the first one's.
TEST(MysteryId, TheFirstLinkWins) {
  WorkDir dir;
  WorkDir::Put("accuse.dat", "BFH\r\n");
  static gamefiles::MysteryId other;
  other = gamefiles::NewMysteryId();
  SlotSwap link(gamefiles::FileCalls().link, +[](const char*, const char* to) {
    WorkDir::Put(to, gamefiles::MysteryIdFileText(other));
    errno = EEXIST;
    return -1;
  });
  gamefiles::MysteryId id;
  ASSERT_TRUE(gamefiles::ReadMysteryId(id).ok());
  EXPECT_EQ(id, other);
  EXPECT_EQ(WorkDir::Listing(), ".sleuther.mystery accuse.dat ");
}

// Another machine's program took this one's temporary for a killed
// process's and removed it just before the link: the identity is made
// again, and it is the one read, never accuse.dat's stand-in.
TEST(MysteryId, ATemporaryRemovedBeforeItsLinkIsMadeAgain) {
  WorkDir dir;
  WorkDir::Put("accuse.dat", "BFH\r\n");
  static int removals;
  removals = 0;
  SlotSwap link(gamefiles::FileCalls().link, +[](const char* from, const char* to) {
    if (removals++ < 2) {
      ::unlink(from);
      errno = ENOENT;
      return -1;
    }
    return ::link(from, to);
  });
  gamefiles::MysteryId id;
  ASSERT_TRUE(gamefiles::ReadMysteryId(id).ok());
  EXPECT_EQ(removals, 3);
  EXPECT_EQ(WorkDir::Get(gamefiles::kMysteryIdFile), gamefiles::MysteryIdFileText(id));
  EXPECT_EQ(WorkDir::Listing(), ".sleuther.mystery accuse.dat ");
}

TEST(MysteryId, AFileSystemWithoutLinksGetsOneByRename) {
  WorkDir dir;
  WorkDir::Put("accuse.dat", "BFH\r\n");
  SlotSwap link(gamefiles::FileCalls().link, +[](const char*, const char*) {
    errno = EPERM;
    return -1;
  });
  gamefiles::MysteryId id, again;
  ASSERT_TRUE(gamefiles::ReadMysteryId(id).ok());
  ASSERT_TRUE(gamefiles::ReadMysteryId(again).ok());
  EXPECT_TRUE(id.known);
  EXPECT_EQ(id, again);
  EXPECT_EQ(WorkDir::Listing(), ".sleuther.mystery accuse.dat ");
}

// A new mystery committed on another machine replaced the identity file
// under this machine's open: the new file is read.
TEST(MysteryId, AnIdentityReplacedElsewhereIsReadAgain) {
  WorkDir dir;
  WorkDir::Put("accuse.dat", "BFH\r\n");
  const gamefiles::MysteryId standing = gamefiles::NewMysteryId();
  WorkDir::Put(gamefiles::kMysteryIdFile, gamefiles::MysteryIdFileText(standing));
  static int stale = 0;
  stale = 2;
  SlotSwap open(gamefiles::FileCalls().open, +[](const char* path, int flags, mode_t mode) {
    if (std::string(path) == gamefiles::kMysteryIdFile && stale > 0 && stale--) return errno = ESTALE, -1;
    return gamefiles::RealFileCalls().open(path, flags, mode);
  });
  SlotSwap pause(gamefiles::FileCalls().nanosleep, +[](const struct timespec*, struct timespec*) { return 0; });
  gamefiles::MysteryId id;
  Status s = gamefiles::ReadMysteryId(id);
  ASSERT_TRUE(s.ok()) << s.reason;
  EXPECT_EQ(id, standing);
  EXPECT_EQ(stale, 0);
}

// A full disk, or a directory this user may only read: no identity can be
// written, and one from accuse.dat's inode and time (never its device)
// stands in, the same on every read, with nothing left behind.
TEST(MysteryId, WithoutRoomForAnIdentityAccuseDatStandsIn) {
  WorkDir dir;
  WorkDir::Put("accuse.dat", "BFH\r\n");
  SlotSwap pwrite(gamefiles::FileCalls().pwrite, +[](int, const void*, std::size_t, off_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  gamefiles::MysteryId first, again;
  ASSERT_TRUE(gamefiles::ReadMysteryId(first).ok());
  EXPECT_TRUE(first.known);
  static int shift = 0;
  shift = 3;
  SlotSwap stat(gamefiles::FileCalls().stat, +[](const char* path, struct stat* st) {
    int r = gamefiles::RealFileCalls().stat(path, st);
    st->st_dev += static_cast<dev_t>(shift);
    return r;
  });
  ASSERT_TRUE(gamefiles::ReadMysteryId(again).ok());
  EXPECT_EQ(first, again);
  EXPECT_EQ(WorkDir::Listing(), "accuse.dat ");
}

TEST(MysteryId, GarbledIdentityIsAFailureNeverAnotherMystery) {
  WorkDir dir;
  WorkDir::Put("accuse.dat", "BFH\r\n");
  const gamefiles::MysteryId good = gamefiles::NewMysteryId();
  const std::string text = gamefiles::MysteryIdFileText(good);
  for (const std::string& bad : {std::string(), text.substr(0, text.size() - 1), text + "x",
                                 "sleuther mystery 2\n" + good.Text() + "\n", std::string(4096, 'a')}) {
    WorkDir::Put(gamefiles::kMysteryIdFile, bad);
    gamefiles::MysteryId id;
    Status s = gamefiles::ReadMysteryId(id);
    EXPECT_FALSE(s.ok()) << bad;
    EXPECT_FALSE(id.known) << bad;
    EXPECT_EQ(WorkDir::Get(gamefiles::kMysteryIdFile), bad) << "left for the sysop";
  }
  // Nothing that is no file in its place holds a read.
  ::unlink(gamefiles::kMysteryIdFile);
  ASSERT_EQ(::mkfifo(gamefiles::kMysteryIdFile, 0644), 0);
  gamefiles::MysteryId id;
  EXPECT_FALSE(gamefiles::ReadMysteryId(id).ok());
  ::unlink(gamefiles::kMysteryIdFile);
  ASSERT_EQ(::mkdir(gamefiles::kMysteryIdFile, 0755), 0);
  EXPECT_FALSE(gamefiles::ReadMysteryId(id).ok());
  EXPECT_FALSE(id.known);
}

TEST(MysteryId, TextRoundTripsAndOnlyOneSpellingParses) {
  gamefiles::MysteryId id = gamefiles::NewMysteryId(), parsed;
  ASSERT_TRUE(gamefiles::MysteryId::Parse(id.Text(), parsed));
  EXPECT_EQ(parsed, id);
  EXPECT_FALSE(id == gamefiles::NewMysteryId());
  const std::string hex = id.Text();
  std::string upper = "ABCDEF" + hex.substr(6);
  for (const std::string& bad : {std::string(), hex.substr(1), hex + "0", std::string("1 2 3 4"), upper,
                                 hex.substr(0, 31) + "g", " " + hex.substr(1)}) {
    EXPECT_FALSE(gamefiles::MysteryId::Parse(bad, parsed)) << bad;
  }
}

}  // namespace
