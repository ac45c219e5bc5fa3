// The built nightly and restart killed with SIGKILL at random instants:
// afterwards every data file must hold its old or its new content, never a
// torn mixture.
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

#include "game/catalogue.h"
#include "gamefiles/records.h"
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

// Kills a fresh run after a random part of (a little more than) its run time.
void RunAndKill(const std::string& path, long runUs, std::mt19937& engine) {
  std::uniform_int_distribution<long> delay(0, runUs + runUs / 5);
  pid_t pid = Start(path);
  ASSERT_GT(pid, 0);
  SleepUs(delay(engine));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return {"<torn>"};
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A whole file as a new mystery writes it (its content is drawn at random).
bool WholeNewMysteryFile(const std::string& name, const std::string& bytes) {
  std::set<std::string> weapons(game::kWeaponNames.begin(), game::kWeaponNames.end());
  std::set<std::string> suspects(game::kSuspectNames.begin(), game::kSuspectNames.end());
  std::vector<std::string> lines = Lines(bytes);
  auto names = [&](std::size_t count) {
    std::multiset<std::string> all;
    for (const auto& l : lines) {
      if (!l.empty()) all.insert(l);
    }
    return all.size() == count ? std::set<std::string>(all.begin(), all.end()) : std::set<std::string>{};
  };
  if (name == "wea.dat") return lines.size() == 100 && names(11) == weapons;
  if (name == "sus.dat") return lines.size() == 100 && names(11) == suspects;
  if (name == "weapon.dat") return lines.size() == 11 && names(11) == weapons;
  if (name == "suspect.dat") return lines.size() == 11 && names(11) == suspects;
  if (name == "accuse.dat") {
    return lines.size() == 3 && weapons.count(lines[0]) && suspects.count(lines[1]) && !lines[2].empty();
  }
  return false;
}

TEST(CrashConsistency, NightlyKilledAtRandomInstants) {
  WorkDir dir;
  const Files old = OldGame();
  PutAll(old);
  long runUs = RunToEnd(Program("nightly"));
  Files now;
  for (const auto& [name, bytes] : old) now[name] = WorkDir::Get(name);
  ASSERT_EQ(now["count.dat"], " 42\r\n");
  ASSERT_NE(now["MESSAGES.DAT"], old.at("MESSAGES.DAT"));

  std::mt19937 engine(20261221);
  int torn = 0, mixed = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    PutAll(old);
    RunAndKill(Program("nightly"), runUs, engine);
    bool anyNew = false, anyOld = false;
    for (const auto& [name, bytes] : old) {
      std::string after = WorkDir::Get(name);
      bool isOld = after == bytes, isNew = after == now[name];
      EXPECT_TRUE(isOld || isNew) << name << " torn after kill " << kill;
      torn += !(isOld || isNew);
      anyNew |= isNew && !isOld;
      anyOld |= isOld && !isNew;
    }
    mixed += anyNew && anyOld;
  }
  std::printf("nightly: %d kills over %ld us runs, %d in the middle of the run, %d torn\n", kKills,
              runUs, mixed, torn);
}

TEST(CrashConsistency, RestartKilledAtRandomInstants) {
  WorkDir dir;
  const Files old = OldGame();
  PutAll(old);
  long runUs = RunToEnd(Program("restart"));
  // The resets are the same every run; only the drawn files differ.
  Files fixed;
  for (const char* name : {"players.dat", "TEAMS.DAT", "count.dat", "MESSAGES.DAT", "fame.dat",
                           "lastwin.dat"}) {
    fixed[name] = WorkDir::Get(name);
  }
  ASSERT_NE(fixed["players.dat"], old.at("players.dat"));

  std::mt19937 engine(19900101);
  int torn = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    PutAll(old);
    RunAndKill(Program("restart"), runUs, engine);
    for (const auto& [name, bytes] : old) {
      std::string after = WorkDir::Get(name);
      bool whole = after == bytes || (fixed.count(name) ? after == fixed[name]
                                                        : WholeNewMysteryFile(name, after));
      EXPECT_TRUE(whole) << name << " torn after kill " << kill;
      torn += !whole;
    }
  }
  std::printf("restart: %d kills over %ld us runs, %d torn\n", kKills, runUs, torn);
}

}  // namespace
