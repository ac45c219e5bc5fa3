// The probe of a shared game directory: fresh data under the lock (a holder
// simulated on an injected clock, and a client double that serves the first
// data it read for ever), the holder on this same machine, and the mounts
// whose locks never leave the machine (from mountinfo text).
#include "game/lock_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "game/mount_table.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "tests/gamefiles/work_dir.h"

namespace {

using sleuther_test::WorkDir;

std::string ProbeText(long long value, const std::string& boot = "b0") {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%012lld", value);
  return "sleuther --check --hold-lock\nhost farbox\nboot " + boot + "\npid 7\nuntil 9999999999\nvalue " + digits +
         "\n";
}

// The other machine's holder: byte 0 held throughout, and a new value
// written in place every second of the injected clock.
struct SimulatedHolder {
  long long nowMs = 0;
  long long written = 0;
  bool writes = true;
  int hold = -1;

  SimulatedHolder() {
    WorkDir::Put(game::kProbeFileName, ProbeText(0));
    hold = ::open(game::kProbeFileName, O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_start = 0;
    lock.l_len = 1;
    EXPECT_EQ(::fcntl(hold, F_OFD_SETLK, &lock), 0);
  }
  ~SimulatedHolder() { ::close(hold); }

  game::ProbeClock Clock() {
    return {[this] { return nowMs; },
            [this](int ms) {
              nowMs += ms;
              while (writes && written < nowMs / 1000) {
                const std::string text = ProbeText(++written);
                EXPECT_EQ(::pwrite(hold, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
              }
            }};
  }
};

// Fills `slot` once with what the file holds, then serves every read from it.
ssize_t ReadThroughSlot(std::optional<std::string>& slot, int fd, void* buffer, std::size_t count, off_t offset) {
  if (!slot) {
    std::string fresh(count, '\0');
    ssize_t got = gamefiles::RealFileCalls().pread(fd, fresh.data(), count, offset);
    if (got < 0) return got;
    fresh.resize(static_cast<std::size_t>(got));
    slot = std::move(fresh);
  }
  std::size_t n = std::min(count, slot->size());
  std::copy_n(slot->data(), n, static_cast<char*>(buffer));
  return static_cast<ssize_t>(n);
}

// A client that keeps the data it read first for every later open of the
// same file, as a FUSE mount with its page cache kept across opens does.
std::map<std::pair<dev_t, ino_t>, std::optional<std::string>> gCached;
ssize_t CachingPread(int fd, void* buffer, std::size_t count, off_t offset) {
  struct stat st {};
  ::fstat(fd, &st);
  return ReadThroughSlot(gCached[std::make_pair(st.st_dev, st.st_ino)], fd, buffer, count, offset);
}

// A client that drops its cache at each open but serves a descriptor kept
// open from what it read through it first (FUSE with the page cache kept
// for an open file only).
std::map<int, std::optional<std::string>> gPerOpen;
int ForgettingOpen(const char* path, int flags, mode_t mode) {
  int fd = gamefiles::RealFileCalls().open(path, flags, mode);
  if (fd >= 0) gPerOpen.erase(fd);
  return fd;
}
ssize_t PerOpenCachingPread(int fd, void* buffer, std::size_t count, off_t offset) {
  return ReadThroughSlot(gPerOpen[fd], fd, buffer, count, offset);
}

struct CallsGuard {
  ~CallsGuard() { gamefiles::FileCalls() = gamefiles::RealFileCalls(); }
};

TEST(ProbeFreshness, ValuesThatMoveOnAreFreshCachedOnesStale) {
  enum class Client { Server, CacheAcrossOpens, CachePerOpen };
  struct Case {
    const char* what;
    Client client;
    game::Freshness::Answer answer;
    long long last, keptLast;
  } cases[] = {
      {"a client that reads the server", Client::Server, game::Freshness::Answer::Fresh, 2, 2},
      {"a client that serves its cache", Client::CacheAcrossOpens, game::Freshness::Answer::Stale, 0, 0},
      {"a client that serves a kept descriptor from its cache", Client::CachePerOpen,
       game::Freshness::Answer::Stale, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallsGuard guard;
    WorkDir dir;
    SimulatedHolder holder;
    gCached.clear();
    gPerOpen.clear();
    if (c.client == Client::CacheAcrossOpens) gamefiles::FileCalls().pread = CachingPread;
    if (c.client == Client::CachePerOpen) {
      gamefiles::FileCalls().open = ForgettingOpen;
      gamefiles::FileCalls().pread = PerOpenCachingPread;
    }
    game::Freshness found = game::ReadFreshValues(holder.Clock());
    EXPECT_EQ(found.answer, c.answer);
    EXPECT_EQ(found.first, 0);
    EXPECT_EQ(found.keptFirst, 0);
    EXPECT_EQ(found.last, c.last);
    EXPECT_EQ(found.keptLast, c.keptLast);
    bool fresh = c.answer == game::Freshness::Answer::Fresh;
    EXPECT_LE(holder.nowMs, fresh ? 2500 : 4000) << "the test ends once the answer is known";
  }
}

TEST(ProbeFreshness, AHolderThatWritesNoValueCannotBeTested) {
  const std::string older = "sleuther --check --hold-lock\nhost farbox\npid 7\nuntil 9999999999\n";
  for (bool wholeFileLock : {false, true}) {
    SCOPED_TRACE(wholeFileLock ? "an older holder's lock on the whole file" : "no value line");
    CallsGuard guard;
    gamefiles::FileCalls().nanosleep = [](const struct timespec*, struct timespec*) { return 0; };
    WorkDir dir;
    WorkDir::Put(game::kProbeFileName, wholeFileLock ? ProbeText(5) : older);
    gamefiles::LockedFile held;
    ASSERT_TRUE(gamefiles::LockedFile::Open(game::kProbeFileName, gamefiles::Sharing::Exclusive, false, held).ok());
    if (!wholeFileLock) {
      struct flock lock {};
      lock.l_type = F_UNLCK;
      lock.l_start = 1;
      lock.l_len = 0;
      ASSERT_EQ(::fcntl(held.fd(), F_OFD_SETLK, &lock), 0);
    }
    long long now = 0;
    game::ProbeClock clock{[&] { return now; }, [&](int ms) { now += ms; }};
    game::Freshness found = game::ReadFreshValues(clock);
    EXPECT_EQ(found.answer, game::Freshness::Answer::NoValues);
    EXPECT_LT(now, 10000) << "bounded";
  }
}

TEST(ProbeFreshness, AHolderOnThisSameMachineIsTold) {
  const game::Machine here{"bbs1", "1c0ffee"};
  struct Case {
    game::ProbeHolder holder;
    bool same;
  } cases[] = {
      {{"bbs1", "1c0ffee", 1, 0}, true},
      {{"bbs1", "2beef", 1, 0}, false},   // one name, another boot: another machine
      {{"bbs2", "1c0ffee", 1, 0}, false},  // a second host name on one kernel (a namespace)
      {{"bbs1", "", 1, 0}, false},         // an older holder: unknown
  };
  for (const Case& c : cases) EXPECT_EQ(game::HeldHere(c.holder, here), c.same) << c.holder.host << c.holder.boot;
  EXPECT_FALSE(game::ThisMachine().boot.empty()) << "Linux gives every boot an id";
}

TEST(MountTable, ClientsWhoseLocksNeverLeaveTheMachineAreNamed) {
  const std::string mountinfo =
      "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
      "91 22 0:45 / /srv/bbs\\040game rw,nosuid,nodev,relatime shared:50 - fuse.sshfs bbs@far:/srv rw,user_id=0\n"
      "92 22 0:46 / /mnt/gluster rw,relatime shared:51 - fuse.glusterfs far:/sleuther rw,user_id=0,"
      "default_permissions\n"
      "93 22 0:47 / /mnt/nfs rw,relatime - nfs4 far:/export rw,vers=4.2\n"
      "garbled\n";
  struct Case {
    unsigned major, minor;
    const char* type;
    bool local;
  } cases[] = {
      {259, 2, "ext4", false},         {0, 45, "fuse.sshfs", true}, {0, 46, "fuse.glusterfs", false},
      {0, 47, "nfs4", false},          {0, 99, "", false},
  };
  for (const Case& c : cases) {
    std::string type = game::MountType(mountinfo, c.major, c.minor);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(game::LocksStayOnThisMachine(type), c.local) << type;
  }
  EXPECT_FALSE(game::ReadMountInfo().empty());
}

}  // namespace
