// The built nightly and restart killed with SIGKILL at random instants,
// and inside their commit: the moment the journal appears, and once the
// first of its files is in place. Then the next program opens the game directory (sleuther
// --check), and every file must belong to one run: all as they were, or all
// as the whole run leaves them; never a mixture, never a torn file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "game/catalogue.h"
#include "gamefiles/records.h"
#include "tests/e2e/one_mystery.h"
#include "tests/gamefiles/work_dir.h"

extern char** environ;

namespace {

using sleuther_test::WorkDir;
using Files = std::map<std::string, std::string>;

constexpr int kKills = 50;

std::string Program(const char* name) { return std::string(SLEUTHER_BUILD_DIR) + "/" + name; }

void PutAll(const Files& files) {
  for (const auto& [name, bytes] : files) WorkDir::Put(name, bytes);
}

// Starts the program in the working directory, output thrown away.
pid_t Start(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Microseconds a whole run takes.
long RunToEnd(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = Start(path);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

void SleepUs(long us) {
  struct timespec pause {us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

bool JournalThere() {
  struct stat st {};
  return lstat(".sleuther.commit", &st) == 0;
}

ino_t Inode(const char* name) {
  struct stat st {};
  return stat(name, &st) == 0 ? st.st_ino : 0;
}

enum class KillAt { RandomInstant, JournalWritten, FirstRenameDone };

// Kills a fresh run after a random part of (a little more than) its run
// time, the moment its journal appears, or once the journal is there and
// `firstRenamed` (the file the commit renames first) has been replaced;
// true when the kill came inside the commit.
bool RunAndKill(const std::string& path, long runUs, std::mt19937& engine, KillAt when,
                const char* firstRenamed) {
  std::uniform_int_distribution<long> delay(0, runUs + runUs / 5);
  const ino_t before = Inode(firstRenamed);
  pid_t pid = Start(path);
  EXPECT_GT(pid, 0);
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(runUs * 5 + 2000000);
  if (when == KillAt::RandomInstant) {
    SleepUs(delay(engine));
  } else {
    while (!(JournalThere() && (when == KillAt::JournalWritten || Inode(firstRenamed) != before)) &&
           std::chrono::steady_clock::now() < until) {
    }
  }
  kill(pid, SIGKILL);
  bool inside = JournalThere();
  int status = 0;
  waitpid(pid, &status, 0);
  return inside;
}

// Every name of the directory that a whole run leaves nothing of.
std::string LeftOverText(const std::string& dir) {
  std::string text;
  for (const std::string& name : sleuther_test::LeftOvers(dir)) text += name + " ";
  return text;
}

std::string Message(int16_t days, int n) {
  gamefiles::MessageRecord m;
  m.DaysOnSystem = days;
  m.Recipient = "Player " + std::to_string(n);
  m.TextLine1 = "note " + std::to_string(n);
  m.Sender = "Sender";
  std::array<std::uint8_t, gamefiles::MessageRecord::kSize> bytes{};
  m.Encode(bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::string Player(int n) {
  gamefiles::PlayerRecord p = gamefiles::PlayerRecord::Zero();
  p.PlayerName = "Player " + std::to_string(n);
  p.LastPlayDate = "12-19-2026";
  p.Notebook = "XXXXXXXXXXX-----------";
  p.LastMove = "North";
  p.Vertical = 3;
  p.Horizontal = 7;
  p.TeamNumber = 1;
  p.BloodVertical = "1";
  p.BloodHorizontal = "9";
  std::array<std::uint8_t, gamefiles::PlayerRecord::kSize> bytes{};
  p.Encode(bytes);
  return std::string(bytes.begin(), bytes.end());
}

// A game directory big enough that a kill often lands inside a rewrite;
// the House Detective's lists never hit, so nightly's result is fixed.
Files OldGame() {
  Files f;
  std::string messages, players;
  for (int n = 1; n <= 6000; ++n) messages += Message(static_cast<int16_t>(n % 6), n);
  for (int n = 1; n <= 6000; ++n) players += Player(n);
  std::string grid;
  for (int cell = 1; cell <= 100; ++cell) {
    grid += (cell <= 11 ? std::string(game::kWeaponNames[cell - 1]) : std::string()) + "\r\n";
  }
  std::string suspects;
  for (int cell = 1; cell <= 100; ++cell) {
    suspects += (cell > 89 ? std::string(game::kSuspectNames[cell - 90]) : std::string()) + "\r\n";
  }
  std::string teams(2 * gamefiles::TeamRecord::kSize, 'T');
  f["MESSAGES.DAT"] = messages;
  f["players.dat"] = players;
  f["TEAMS.DAT"] = teams;
  f["wea.dat"] = grid;
  f["sus.dat"] = suspects;
  f["count.dat"] = " 41\r\n";
  f["accuse.dat"] = "Screwdriver\r\nDennis Dell\r\nKitchen\r\n";
  f["weapon.dat"] = "BFH\r\nBFH\r\nBFH\r\nBFH\r\nBFH\r\nBFH\r\nBFH\r\nBFH\r\nBFH\r\nBFH\r\nBFH\r\n";
  f["suspect.dat"] = "Diane Dec\r\n";
  f["fame.dat"] = "Jane Doe 12-19-2026 21:04:11 in 6 days.\r\n";
  f["lastwin.dat"] = "Jane Doe won the last game on 12-19-2026 at 21:04:11 in 6 days.\r\n";
  f["sleuther.cfg"] = "Crash BBS\r\nSysop\r\n\r\n60\r\n";  // what makes it a game directory
  return f;
}

TEST(CrashConsistency, NightlyKilledAtRandomInstants) {
  WorkDir dir;
  Files old = OldGame();
  // The date of the last run goes with the night's work: an empty one lets
  // every run of the day go ahead.
  old[".sleuther.nightly"] = "";
  PutAll(old);
  long runUs = RunToEnd(Program("nightly"));
  Files now;
  for (const auto& [name, bytes] : old) now[name] = WorkDir::Get(name);
  ASSERT_EQ(now["count.dat"], " 42\r\n");
  ASSERT_NE(now["MESSAGES.DAT"], old.at("MESSAGES.DAT"));

  std::mt19937 engine(20261221);
  int torn = 0, mixed = 0, inside = 0, done = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    PutAll(old);
    inside += RunAndKill(Program("nightly"), runUs, engine, static_cast<KillAt>(kill % 3), "count.dat");
    sleuther_test::RunCheckIn(dir.path());
    bool allOld = true, allNew = true;
    for (const auto& [name, bytes] : old) {
      std::string after = WorkDir::Get(name);
      bool isOld = after == bytes, isNew = after == now[name];
      EXPECT_TRUE(isOld || isNew) << name << " torn after kill " << kill;
      torn += !(isOld || isNew);
      allOld &= isOld;
      allNew &= isNew;
    }
    EXPECT_TRUE(allOld || allNew) << "old and new files mixed after kill " << kill;
    mixed += !(allOld || allNew);
    done += allNew && !allOld;
    EXPECT_FALSE(JournalThere()) << "the next program finishes a cut-off commit";
  }
  EXPECT_GT(inside, 0) << "no kill came inside the commit";
  // A whole run removes what the killed ones left.
  PutAll(old);
  RunToEnd(Program("nightly"));
  EXPECT_EQ(LeftOverText(dir.path()), "");
  std::printf("nightly: %d kills over %ld us runs, %d inside the commit, %d left the night's work done, %d torn, "
              "%d mixed\n",
              kKills, runUs, inside, done, torn, mixed);
}

TEST(CrashConsistency, RestartKilledAtRandomInstants) {
  WorkDir dir;
  const Files old = OldGame();
  PutAll(old);
  const sleuther_test::FileBytes oldMystery = sleuther_test::ReadFiles(dir.path(), sleuther_test::MysteryFileNames());
  long runUs = RunToEnd(Program("restart"));
  ASSERT_EQ(sleuther_test::OneMystery(oldMystery, sleuther_test::ReadFiles(dir.path(), sleuther_test::MysteryFileNames())),
            "");

  std::mt19937 engine(19900101);
  int faults = 0, inside = 0, done = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    PutAll(old);
    inside += RunAndKill(Program("restart"), runUs, engine, static_cast<KillAt>(kill % 3), "wea.dat");
    sleuther_test::RunCheckIn(dir.path());
    sleuther_test::FileBytes now = sleuther_test::ReadFiles(dir.path(), sleuther_test::MysteryFileNames());
    std::string fault = sleuther_test::OneMystery(oldMystery, now);
    EXPECT_EQ(fault, "") << "after kill " << kill;
    faults += !fault.empty();
    done += now != oldMystery;
    // The files a new mystery keeps are kept whole.
    for (const char* name : {"MESSAGES.DAT", "fame.dat", "lastwin.dat"}) {
      EXPECT_EQ(WorkDir::Get(name), old.at(name)) << name << " after kill " << kill;
    }
    EXPECT_FALSE(JournalThere()) << "the next program finishes a cut-off commit";
  }
  EXPECT_GT(inside, 0) << "no kill came inside the commit";
  PutAll(old);
  RunToEnd(Program("restart"));
  EXPECT_EQ(LeftOverText(dir.path()), "");
  std::printf("restart: %d kills over %ld us runs, %d inside the commit, %d left the new mystery, %d faults\n",
              kKills, runUs, inside, done, faults);
}

}  // namespace
