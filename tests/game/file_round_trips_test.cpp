// What a take and a screen cost in calls on the game's files. On a shared mount each
// of them is a round trip to the file server, so this count is what a
// caller waits for per key there. Counted through the syscall seam with a
// double that passes every call on to the real one.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/file_retry.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/mystery_lock.h"
#include "tests/game/weapons_command_run.h"

namespace sleuther_test {
namespace {

// Calls that reach the file system; the duplication of a descriptor and
// the reopen loop's pauses stay on the machine and are not counted.
int gCalls = 0;

int CountedOpen(const char* path, int flags, mode_t mode) {
  ++gCalls;
  return gamefiles::RealFileCalls().open(path, flags, mode);
}
int CountedClose(int fd) {
  ++gCalls;
  return gamefiles::RealFileCalls().close(fd);
}
ssize_t CountedPread(int fd, void* buffer, std::size_t count, off_t offset) {
  ++gCalls;
  return gamefiles::RealFileCalls().pread(fd, buffer, count, offset);
}
ssize_t CountedPwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  ++gCalls;
  return gamefiles::RealFileCalls().pwrite(fd, buffer, count, offset);
}
int CountedFstat(int fd, struct stat* st) {
  ++gCalls;
  return gamefiles::RealFileCalls().fstat(fd, st);
}
int CountedStat(const char* path, struct stat* st) {
  ++gCalls;
  return gamefiles::RealFileCalls().stat(path, st);
}
int CountedSetLock(int fd, struct flock* lock) {
  ++gCalls;
  return gamefiles::RealFileCalls().setLock(fd, lock);
}
int CountedFsync(int fd) {
  ++gCalls;
  return gamefiles::RealFileCalls().fsync(fd);
}
int CountedFchmod(int fd, mode_t mode) {
  ++gCalls;
  return gamefiles::RealFileCalls().fchmod(fd, mode);
}
int CountedFchown(int fd, uid_t owner, gid_t group) {
  ++gCalls;
  return gamefiles::RealFileCalls().fchown(fd, owner, group);
}
int CountedFtruncate(int fd, off_t length) {
  ++gCalls;
  return gamefiles::RealFileCalls().ftruncate(fd, length);
}
int CountedFallocate(int fd, int mode, off_t offset, off_t length) {
  ++gCalls;
  return gamefiles::RealFileCalls().fallocate(fd, mode, offset, length);
}
int CountedLstat(const char* path, struct stat* st) {
  ++gCalls;
  return gamefiles::RealFileCalls().lstat(path, st);
}
ssize_t CountedReadlink(const char* path, char* buffer, std::size_t size) {
  ++gCalls;
  return gamefiles::RealFileCalls().readlink(path, buffer, size);
}
int CountedRename(const char* from, const char* to) {
  ++gCalls;
  return gamefiles::RealFileCalls().rename(from, to);
}
int CountedUnlink(const char* path) {
  ++gCalls;
  return gamefiles::RealFileCalls().unlink(path);
}
// A listing: the open of the directory, one read of its entries (a game
// directory's fit in one), its close. Each entry handed out is no call.
DIR* CountedOpendir(const char* path) {
  gCalls += 2;
  return gamefiles::RealFileCalls().opendir(path);
}
int CountedClosedir(DIR* dir) {
  ++gCalls;
  return gamefiles::RealFileCalls().closedir(dir);
}
int CountedLink(const char* from, const char* to) {
  ++gCalls;
  return gamefiles::RealFileCalls().link(from, to);
}

void CountFileCalls() {
  gamefiles::FileCallTable& t = gamefiles::FileCalls();
  t.open = CountedOpen;
  t.close = CountedClose;
  t.pread = CountedPread;
  t.pwrite = CountedPwrite;
  t.fstat = CountedFstat;
  t.stat = CountedStat;
  t.setLock = CountedSetLock;
  t.fsync = CountedFsync;
  t.fchmod = CountedFchmod;
  t.fchown = CountedFchown;
  t.ftruncate = CountedFtruncate;
  t.fallocate = CountedFallocate;
  t.lstat = CountedLstat;
  t.readlink = CountedReadlink;
  t.rename = CountedRename;
  t.unlink = CountedUnlink;
  t.opendir = CountedOpendir;
  t.closedir = CountedClosedir;
  t.link = CountedLink;
  gCalls = 0;
}

std::vector<Step> Continues(int count) { return std::vector<Step>(static_cast<std::size_t>(count), {"}ontinue.", "C"}); }

// The visit plays the mystery that stands, as a real one does once it has
// read the solution, and has looked at it once: the seal stands.
void PlayTheStandingMystery(game::Visit& v) {
  ASSERT_TRUE(gamefiles::ReadMysteryId(v.mystery).ok());
  game::LookForNewMystery(v);
}

// Runs `command` on a visit after `setUp`, counting the file calls from the
// end of the set-up; returns the count and what `report` says after it.
struct Counted {
  int calls = -1;
  std::string report;
};
Counted CountCalls(const GameDir& dir, int continues, const std::function<void(game::Visit&)>& setUp,
                   const std::function<void(game::Visit&)>& command,
                   const std::function<std::string(game::Visit&)>& report) {
  CommandRun run;
  run.setUp = [&](game::Visit& v) {
    PlayTheStandingMystery(v);
    setUp(v);
    CountFileCalls();
  };
  run.command = command;
  run.report = [&](game::Visit& v) { return "calls=" + std::to_string(gCalls) + ";" + report(v); };
  CommandResult r = RunCommand(dir, Continues(continues), run);
  Counted counted;
  counted.report = r.report;
  if (r.report.rfind("calls=", 0) == 0) counted.calls = std::stoi(r.report.substr(6));
  return counted;
}

TEST(FileRoundTrips, ATakeStaysWithinItsCount) {
  struct Case {
    const char* what;
    int vertical, horizontal;
    bool droppedBefore;  // the visit took and dropped a weapon before: wea.dat was replaced once already
    std::string carried;  // afterwards
    int most;             // calls on the game's files for the take
  };
  const Case cases[] = {
      // The mystery lock taken and let go (3) and its seal read (1);
      // wea.dat opened, checked, locked, its name checked, read (5) and
      // closed.
      {"an empty cell", 10, 5, false, "", 10},
      // Also the hand record, made, locked, written and synced with its
      // directory (7), and wea.dat replaced: a temporary made, locked, given
      // the old one's owner and mode, written, synced, renamed, the
      // directory synced, both descriptors closed (12), and its stamp
      // taken for the next screen (1).
      {"a weapon, wea.dat replaced before", 2, 5, true, "Hard Disk", 29},
      // The first replacement of wea.dat in a visit also sweeps away the
      // temporaries of killed visits: one listing of the directory.
      {"a weapon, the visit's first change of wea.dat", 2, 5, false, "Hard Disk", 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir dir;
    Counted r = CountCalls(
        dir, c.droppedBefore ? 3 : 1,
        [&](game::Visit& v) {
          v.Vertical = c.vertical;
          v.Horizontal = c.horizontal;
          if (c.droppedBefore) {
            game::TakeWeapon(v);
            game::DropWeapon(v);
          }
        },
        game::TakeWeapon, [](game::Visit& v) { return "carried=" + v.CarriedWeapon + ";"; });
    ASSERT_NE(r.report.find(";carried=" + c.carried + ";"), std::string::npos) << r.report;
    EXPECT_LE(r.calls, c.most) << r.report;
    // A take never costs nothing: it must look at wea.dat under its lock.
    EXPECT_GE(r.calls, 6) << r.report;
  }
}

// What the screen between two keys costs: the look for a new mystery and
// the weapons of the location. Unchanged files cost a read of the seal and
// a stat() of wea.dat; a change made elsewhere is still seen.
TEST(FileRoundTrips, AScreenBetweenKeysReadsOnlyWhatChanged) {
  struct Case {
    const char* what;
    std::function<void(const GameDir&, game::Visit&)> meanwhile;  // done before the screen
    int calls;
    std::string seen;  // the weapon the visit's grid then holds in the Foyer
    int continues = 0;  // prompts the set-up answers
  };
  const Case cases[] = {
      {"nothing changed", [](const GameDir&, game::Visit&) {}, 2, ""},
      // The visit's own drop wrote the file: it knows what it wrote.
      {"this visit dropped a weapon here", [](const GameDir&, game::Visit& v) {
         v.CarriedWeapon = "Rope";
         game::DropWeapon(v);
       }, 2, "Rope", 1},
      // Replaced by another node's drop: the same two, then the mystery
      // lock (3) and its seal, a stat() of wea.dat and its read (6).
      {"another node dropped a weapon here", [](const GameDir& dir, game::Visit&) {
         std::string text;
         for (int cell = 0; cell < 100; ++cell) text += cell == 94 ? "Rope\r\n" : "\r\n";
         dir.Write("wea.dat.new", text);
         std::rename(dir.File("wea.dat.new").c_str(), dir.File("wea.dat").c_str());
       }, 13, "Rope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir dir;
    Counted r = CountCalls(
        dir, c.continues,
        [&](game::Visit& v) {
          game::ReadWeaponsNow(v);
          c.meanwhile(dir, v);
        },
        [](game::Visit& v) {
          game::LookForNewMysteryBetweenScreens(v);
          game::ReadWeaponsNow(v);
        },
        [](game::Visit& v) { return "seen=" + v.WeaponGrid[10][5] + ";"; });
    ASSERT_NE(r.report.find(";seen=" + c.seen + ";"), std::string::npos) << r.report;
    EXPECT_EQ(r.calls, c.calls) << r.report;
  }
}

}  // namespace
}  // namespace sleuther_test
