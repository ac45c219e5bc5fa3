// Two nodes of the built sleuther (and the built nightly and restart) on
// one game directory.
//
// A visit outlives its mystery: the mystery ends on another node (restart by
// hand, another caller's win, the House Detective's win) while a visit of
// the old one carries a weapon and holds notebook marks; whatever that
// visit does next, it is told once that a new mystery has begun and writes
// nothing of the old one: no twelfth weapon, no win judged by the old
// solution, no old notebook over the reset record.
//
// A weapon in the hand of a visit that was killed comes back once, never
// twice, through whichever program looks next; a live visit's stays in its
// hands.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/one_mystery.h"
#include "tests/stress/prompt_driver.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

using stress::PromptDriver;

constexpr const char* kNewMystery = "A new mystery has begun in the mansion!";
const stress::Step kToMenu{"", "Please Choose a Key", ""};

std::string Program(const char* name) { return std::string(SLEUTHER_BUILD_DIR) + "/" + name; }

// Runs a program in the game directory, its output thrown away.
int RunIn(const GameDir& dir, const std::string& program) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

gamefiles::PlayerRecord Stored(const GameDir& dir, const std::string& name) {
  for (const gamefiles::PlayerRecord& p : dir.Players()) {
    if (gamefiles::Trimmed(p.PlayerName) == name) return p;
  }
  ADD_FAILURE() << "no record for " << name;
  return gamefiles::PlayerRecord::Zero();
}

// The old mystery's caller: in the Kitchen (the murder room) with the Hard
// Disk in hand, marks in the notebook and the blood room noted.
void OldMysteryCaller(GameDir& dir) {
  dir.PlaceWeapon(2, 5, "");
  dir.PlaceWeapon(8, 5, "Hard Disk");
  gamefiles::PlayerRecord old = MakePlayer("Old Mystery", 8, 5, "01-01-1990");
  old.Notebook = "XXXX------------XX----";
  old.BloodVertical = "8";
  old.BloodHorizontal = "5";
  old.TeamNumber = 1;
  dir.AddPlayer(old);
  dir.AddPlayer(MakePlayer("Other Node", 8, 5, "01-01-1990"));
  // Lists that always hit, for the House Detective's win.
  std::string weapons, suspects;
  for (int line = 0; line < 12; ++line) {
    weapons += "Screwdriver\r\n";
    suspects += "Dennis Dell\r\n";
  }
  dir.Write("weapon.dat", weapons);
  dir.Write("suspect.dat", suspects);
}

struct MysteryEnd {
  const char* how;
  std::function<void(GameDir&)> end;
};

std::vector<MysteryEnd> Ends() {
  return {
      {"restart by hand", [](GameDir& dir) { EXPECT_EQ(RunIn(dir, Program("restart")), 0); }},
      {"another node's win",
       [](GameDir& dir) {
         PromptDriver other(dir.path(), "Other Node");
         ASSERT_TRUE(other.started()) << other.error();
         ASSERT_TRUE(other.Run(kToMenu)) << other.error();
         ASSERT_TRUE(other.Run({"M", "<Y/N>", ""})) << other.error();
         ASSERT_TRUE(other.Run({"Y", "Enter name of Alleged Suspect ---", ""})) << other.error();
         ASSERT_TRUE(other.Run({"Dennis Dell\r", "Enter name of Murder Weapon ---", ""})) << other.error();
         other.Type("Screwdriver\r");
         int status = 0;
         ASSERT_TRUE(other.AnswerUntilEnd(20, status));
         EXPECT_NE(other.Screen().find("Returning to bbs"), std::string::npos);
       }},
      {"the House Detective's win", [](GameDir& dir) { EXPECT_EQ(RunIn(dir, Program("nightly")), 0); }},
  };
}

struct Next {
  const char* what;
  std::string keys;
  std::vector<std::pair<std::string, std::string>> replies;  // to the prompts on the way
};

std::vector<Next> Nexts() {
  return {
      {"drops the weapon", "D", {{"Please Choose a Key", "Q"}}},
      {"quits", "Q", {}},
      {"accuses by the old solution",
       "M",
       {{"<Y/N>", "Y"},
        {"Enter name of Alleged Suspect ---", "Dennis Dell\r"},
        {"Enter name of Murder Weapon ---", "Screwdriver\r"}}},
  };
}

TEST(TwoNodes, AVisitNeverCarriesItsMysteryIntoTheNextOne) {
  for (const MysteryEnd& end : Ends()) {
    for (const Next& next : Nexts()) {
      SCOPED_TRACE(std::string(end.how) + ", then the old visit " + next.what);
      GameDir dir;
      OldMysteryCaller(dir);
      PromptDriver visit(dir.path(), "Old Mystery");
      ASSERT_TRUE(visit.started()) << visit.error();
      ASSERT_TRUE(visit.Run(kToMenu)) << visit.error();
      ASSERT_TRUE(visit.Run({"T", "Please Choose a Key", "is in your possession!"})) << visit.error();

      end.end(dir);
      // The old answers must be wrong for the new mystery, so that only a
      // judgement by the old solution could make them win.
      while (dir.Read("accuse.dat") == "Screwdriver\r\nDennis Dell\r\nFoyer\r\n") {
        ASSERT_EQ(RunIn(dir, Program("restart")), 0);
      }
      const FileBytes newMystery = ReadFiles(dir.path(), {"accuse.dat", "wea.dat", "lastwin.dat"});
      ASSERT_EQ(ElevenWeapons(newMystery.at("wea.dat")), "");
      const std::string fameAfterTheEnd = dir.Read("fame.dat");
      const gamefiles::PlayerRecord reset = Stored(dir, "Old Mystery");
      ASSERT_EQ(reset.Notebook, std::string(22, '-'));

      visit.Type(next.keys);
      int status = 0;
      ASSERT_TRUE(visit.AnswerUntilEnd(20, status, next.replies)) << visit.Screen();
      const std::string screen = visit.Screen();
      EXPECT_EQ(Count(screen, kNewMystery), 1u) << screen;
      EXPECT_EQ(ReadFiles(dir.path(), {"accuse.dat", "wea.dat", "lastwin.dat"}), newMystery)
          << "no weapon put back into the new mystery, no second new mystery";
      EXPECT_EQ(dir.Read("fame.dat"), fameAfterTheEnd) << "no win by the old solution";
      EXPECT_EQ(fameAfterTheEnd.find("Old Mystery"), std::string::npos);
      EXPECT_EQ(screen.find("You have dropped the"), std::string::npos);
      EXPECT_EQ(LeftOvers(dir.path()), std::vector<std::string>{}) << "no hand record left";
      // Saved (quit, false accusation) or not (the drop, then Q): either way
      // the reset record's notebook, blood room, position and team.
      gamefiles::PlayerRecord saved = Stored(dir, "Old Mystery");
      EXPECT_EQ(saved.Notebook, reset.Notebook);
      EXPECT_EQ(saved.BloodVertical, reset.BloodVertical);
      EXPECT_EQ(saved.BloodHorizontal, reset.BloodHorizontal);
      EXPECT_EQ(saved.TeamNumber, 0);
      EXPECT_EQ(saved.Vertical, 10);
      EXPECT_EQ(saved.Horizontal, 5);

    }
  }
}

// Who looks next after a visit carrying a weapon was killed.
struct Looker {
  const char* who;
  std::function<void(GameDir&)> look;
};

void StartAVisit(GameDir& dir, const char* name) {
  PromptDriver next(dir.path(), name);
  ASSERT_TRUE(next.started()) << next.error();
  ASSERT_TRUE(next.Run(kToMenu)) << next.error();
  next.HangUp();
  int status = 0;
  next.WaitEnd(10, status);
}

std::vector<Looker> Lookers() {
  return {
      {"the next visit's start-up", [](GameDir& dir) { StartAVisit(dir, "Next Caller"); }},
      {"two visits starting at once",
       [](GameDir& dir) {
         // The second drop file stands apart: started at once, the first
         // visit could otherwise read the second's while it is written.
         TempDir side;
         PromptDriver first(dir.path(), "First Caller"), second(dir.path(), "Second Caller", false, side.path());
         ASSERT_TRUE(first.started() && second.started());
         ASSERT_TRUE(first.Run(kToMenu)) << first.error();
         ASSERT_TRUE(second.Run(kToMenu)) << second.error();
       }},
      {"nightly", [](GameDir& dir) { EXPECT_EQ(RunIn(dir, Program("nightly")), 0); }},
      {"sleuther --check", [](GameDir& dir) { RunCheckIn(dir.path()); }},
  };
}

TEST(TwoNodes, AWeaponInTheHandOfAKilledVisitComesBackOnce) {
  for (const Looker& looker : Lookers()) {
    SCOPED_TRACE(looker.who);
    GameDir dir;
    dir.AddPlayer(MakePlayer("Killed Caller", 2, 5, "01-01-1990"));  // on the Hard Disk
    dir.Write("weapon.dat", "BFH\r\n");
    dir.Write("suspect.dat", "Diane Dec\r\n");
    {
      PromptDriver killed(dir.path(), "Killed Caller");
      ASSERT_TRUE(killed.started()) << killed.error();
      ASSERT_TRUE(killed.Run(kToMenu)) << killed.error();
      ASSERT_TRUE(killed.Run({"T", "Please Choose a Key", "is in your possession!"})) << killed.error();
      killed.Kill();
      int status = 0;
      killed.WaitEnd(5, status);
    }
    ASSERT_EQ(ElevenWeapons(dir.Read("wea.dat")), "wea.dat holds Hard Disk 0 times");
    looker.look(dir);
    EXPECT_EQ(ElevenWeapons(dir.Read("wea.dat")), "");
    EXPECT_EQ(LeftOvers(dir.path()), std::vector<std::string>{});
    // And nobody puts it back a second time.
    const std::string once = dir.Read("wea.dat");
    StartAVisit(dir, "Later Caller");
    RunCheckIn(dir.path());
    EXPECT_EQ(dir.Read("wea.dat"), once);
  }
}

TEST(TwoNodes, ALiveVisitsWeaponStaysInItsHands) {
  GameDir dir;
  dir.AddPlayer(MakePlayer("Weapon Carrier", 2, 5, "01-01-1990"));
  PromptDriver carrier(dir.path(), "Weapon Carrier");
  ASSERT_TRUE(carrier.started()) << carrier.error();
  ASSERT_TRUE(carrier.Run(kToMenu)) << carrier.error();
  ASSERT_TRUE(carrier.Run({"T", "Please Choose a Key", "is in your possession!"})) << carrier.Screen();
  StartAVisit(dir, "Next Caller");
  RunCheckIn(dir.path());
  EXPECT_EQ(ElevenWeapons(dir.Read("wea.dat")), "wea.dat holds Hard Disk 0 times") << "still in hand";
  ASSERT_TRUE(carrier.Run({"D", "Please Choose a Key", "You have dropped the Hard Disk"})) << carrier.error();
  EXPECT_EQ(ElevenWeapons(dir.Read("wea.dat")), "");
  EXPECT_EQ(LeftOvers(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace sleuther_test
