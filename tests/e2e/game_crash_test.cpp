// The built sleuther killed with SIGKILL at random instants while it
// rewrites a data file: wea.dat (take, drop), fame.dat and lastwin.dat (a
// win), players.dat (quit), TEAMS.DAT (a new team) and MESSAGES.DAT (a
// note). After every kill each file holds its old or its new content, never
// a torn mixture; and once the next program has looked (sleuther --check),
// wea.dat holds the eleven weapons (a weapon in the killed visit's hand comes
// back) and nothing of a cut-off commit is left.
//
// The win with the real restart is killed too, at random instants and the
// moment its commit journal appears: afterwards the winner's two lines are
// both there or neither, and every file of the mystery belongs to one
// mystery.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/one_mystery.h"
#include "tests/stress/prompt_driver.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

using stress::Step;
constexpr const char* kName = "Crash Caller";
constexpr int kKills = 25;
const Step kToMenu{"", "Please Choose a Key", ""};

struct Case {
  const char* rewrite;
  std::vector<std::string> files;    // what the rewrite changes
  std::function<void(GameDir&)> setup;
  std::vector<Step> before;          // up to the moment before the last key
  std::string lastKey;               // the key that starts the rewrite
  std::string done;                  // shown once it is over ("" = the program ends)
  // A file replaced through a temporary beside it: half the kills come the
  // moment that temporary appears, inside the rewrite.
  const char* replaced;
  // When the new content cannot be known in advance (it holds the time):
  // whether `now` is a whole new content of `file`, which held `old`.
  std::function<bool(const std::string& file, const std::string& old, const std::string& now)> isNew;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.rewrite; }

// A stand-in for the new-mystery program after a win, so that only the
// winner's two lines are written.
void QuietRestart(GameDir& dir) {
  dir.Write("restart", "#!/bin/sh\nexit 0\n");
  ::chmod(dir.File("restart").c_str(), 0755);
}

// fame.dat gains the winner's line; lastwin.dat is that line's other form.
bool WinLine(const std::string& file, const std::string& old, const std::string& now) {
  static const std::regex fame(R"(Crash Caller \d\d-\d\d-\d{4} \d\d:\d\d:\d\d in 5 days\.\r\n)");
  static const std::regex lastwin(
      R"(Crash Caller won the last game on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d in 5 days\.\r\n)");
  if (file == "lastwin.dat") return std::regex_match(now, lastwin);
  return now.size() > old.size() && now.compare(0, old.size(), old) == 0 &&
         std::regex_match(now.substr(old.size()), fame);
}

std::vector<Case> Cases() {
  // Many stored players, so the record write lands in a file of some size.
  auto crowd = [](GameDir& d, int vertical, int horizontal) {
    for (int n = 1; n <= 200; ++n) d.AddPlayer(MakePlayer("Player " + std::to_string(n), 5, 5));
    d.AddPlayer(MakePlayer(kName, vertical, horizontal, "01-01-1990"));
  };
  return {
      // (2,3) holds the Soldering Iron in a fresh game directory.
      {"take", {"wea.dat"}, [=](GameDir& d) { crowd(d, 2, 3); }, {kToMenu}, "T", "is in your possession!", "wea.dat",
       nullptr},
      {"drop",
       {"wea.dat"},
       [=](GameDir& d) { crowd(d, 2, 3); },
       {kToMenu, {"T", "Please Choose a Key", "is in your possession!"}, {"N", "Please Choose a Key", "(1,3)"}},
       "D",
       "You have dropped the",
       "wea.dat",
       nullptr},
      {"quit", {"players.dat"}, [=](GameDir& d) { crowd(d, 6, 6); }, {kToMenu}, "Q", "", nullptr, nullptr},
      {"win",
       {"fame.dat", "lastwin.dat"},
       [=](GameDir& d) {
         crowd(d, 8, 5);  // the Kitchen, the murder room of a fresh game directory
         QuietRestart(d);
       },
       {kToMenu,
        {"M", "<Y/N>", ""},
        {"Y", "Enter name of Alleged Suspect ---", ""},
        {"Dennis Dell\r", "Enter name of Murder Weapon ---", ""},
        {"Screwdriver\r", "Press {C} to {C}ontinue.", "You are Correct!!"}},
       // The win is written before it is told.
       "C",
       "SOLVED THE MURDER",
       "lastwin.dat",
       WinLine},
      {"new team",
       {"TEAMS.DAT"},
       [=](GameDir& d) { crowd(d, 6, 6); },
       {kToMenu, {"C", "Please Choose a key", ""}, {"S", "Please enter Team Name>", ""},
        {"Crash Test Dummies\r", "Please enter Team Password>", ""}},
       "pw\r",
       "has been created.",
       nullptr,
       nullptr},
      {"note",
       {"MESSAGES.DAT"},
       [=](GameDir& d) { crowd(d, 6, 6); },
       {kToMenu, {"L", "Enter {Player NAME} OR {ALL} OR ENTER/RETURN", ""}, {"player 7\r", "TO: Player 7", ""},
        {"Meet me\rin the\rKitchen\r", "Send this message? {Y/N}", ""}},
       "Y",
       "Location (",
       nullptr,
       nullptr},
  };
}

class GameCrash : public ::testing::TestWithParam<Case> {
 protected:
  struct Run {
    std::vector<std::string> files;
    double seconds = 0;  // from the last key to the end of the rewrite
    std::string weapons;  // ElevenWeapons once the next program has looked
    std::vector<std::string> leftOvers;
  };

  static constexpr long kUntilEnd = -1, kAtTemporary = -2;

  // One visit up to the last key; then the key, and a kill after
  // `killAfterUs`, or at the moment the temporary file appears
  // (kAtTemporary), or none and a wait for the end of the rewrite
  // (kUntilEnd).
  Run Play(long killAfterUs) {
    const Case& c = GetParam();
    GameDir dir;
    c.setup(dir);
    Run run;
    stress::PromptDriver visit(dir.path(), kName);
    if (!visit.started()) {
      ADD_FAILURE() << visit.error();
      return run;
    }
    for (const Step& step : c.before) {
      if (!visit.Run(step)) {
        ADD_FAILURE() << visit.error();
        return run;
      }
    }
    for (const std::string& file : c.files) old_.push_back(dir.Read(file));
    auto start = stress::Clock::now();
    visit.Type(c.lastKey);
    int status = 0;
    if (killAfterUs == kAtTemporary) {
      std::string temporary = dir.File(std::string(".") + c.replaced + "." + std::to_string(visit.pid()) + ".tmp");
      struct stat st {};
      while (::stat(temporary.c_str(), &st) != 0 && stress::Clock::now() - start < std::chrono::seconds(5)) {
      }
      visit.Kill();
      seenTemporary_ += ::stat(temporary.c_str(), &st) == 0;
      visit.WaitEnd(5, status);
    } else if (killAfterUs >= 0) {
      ::usleep(static_cast<useconds_t>(killAfterUs));
      visit.Kill();
      visit.WaitEnd(5, status);
    } else if (c.done.empty()) {
      EXPECT_TRUE(visit.WaitEnd(10, status)) << "did not end";
    } else {
      EXPECT_TRUE(visit.Shows(c.done)) << "never showed " << c.done;
    }
    run.seconds = std::chrono::duration<double>(stress::Clock::now() - start).count();
    for (const std::string& file : c.files) run.files.push_back(dir.Read(file));
    RunCheckIn(dir.path());
    run.weapons = ElevenWeapons(dir.Read("wea.dat"));
    for (const std::string& name : LeftOvers(dir.path())) {
      // A killed replacement's temporary goes with the next replacement.
      if (name.size() < 4 || name.substr(name.size() - 4) != ".tmp") run.leftOvers.push_back(name);
    }
    return run;
  }

  std::vector<std::string> old_;
  int seenTemporary_ = 0;
};

TEST_P(GameCrash, KilledAtRandomInstantsEveryFileIsOldOrNew) {
  const Case& c = GetParam();
  Run full = Play(kUntilEnd);
  ASSERT_EQ(full.files.size(), c.files.size());
  const std::vector<std::string> old(old_.begin(), old_.begin() + static_cast<long>(c.files.size()));
  for (std::size_t f = 0; f < c.files.size(); ++f) {
    ASSERT_NE(full.files[f], old[f]) << c.files[f] << " was not rewritten";
    if (c.isNew) {
      ASSERT_TRUE(c.isNew(c.files[f], old[f], full.files[f])) << c.files[f] << ": " << full.files[f];
    }
  }

  std::mt19937 engine(20261222);
  std::uniform_int_distribution<long> delay(0, static_cast<long>(full.seconds * 1.2e6));
  int oldCount = 0, newCount = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    old_.clear();
    Run killed = Play(c.replaced && kill % 2 == 1 ? kAtTemporary : delay(engine));
    ASSERT_EQ(killed.files.size(), c.files.size());
    for (std::size_t f = 0; f < c.files.size(); ++f) {
      const std::string& now = killed.files[f];
      bool isOld = now == old_[f];
      bool isNew = c.isNew ? c.isNew(c.files[f], old_[f], now) : now == full.files[f];
      EXPECT_TRUE(isOld || isNew) << c.files[f] << " torn after kill " << kill;
      oldCount += isOld;
      newCount += isNew;
    }
    EXPECT_EQ(killed.weapons, "") << "after kill " << kill;
    EXPECT_EQ(killed.leftOvers, std::vector<std::string>{}) << "after kill " << kill;
  }
  if (c.replaced) {
    EXPECT_GT(seenTemporary_, 0) << "no kill came while " << c.replaced << " was being replaced";
  }
  std::printf("[ %s: %d kills within %.1f ms of the key, %d of them inside the replacement; %d files old, "
              "%d new ]\n",
              c.rewrite, kKills, full.seconds * 1.2e3, seenTemporary_, oldCount, newCount);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.rewrite; *p; ++p) {
    if (*p != ' ') name += *p;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rewrites, GameCrash, ::testing::ValuesIn(Cases()), CaseName);

// The winner carries a weapon into the win; the real restart makes the new
// mystery. Orphaned when its parent is killed, restart goes on; this test
// takes it in as a subreaper and waits for it before it looks.
class WinCrash : public ::testing::Test {
 protected:
  static constexpr int kWinKills = 16;

  struct Outcome {
    FileBytes mystery;
    std::string fame, lastwin, weapons;
    std::vector<std::string> leftOvers;
    double seconds = 0;
    bool toldWithLines = false;  // fame.dat held the winner's line when SOLVED showed
  };

  static void SetUpTestSuite() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

  static void ReapOrphans() {
    auto until = stress::Clock::now() + std::chrono::seconds(20);
    while (stress::Clock::now() < until) {
      pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
      if (pid < 0) return;  // no child left
      if (pid == 0) ::usleep(2000);
    }
  }

  static bool JournalIn(const GameDir& dir) {
    struct stat st {};
    return ::lstat(dir.File(".sleuther.commit").c_str(), &st) == 0;
  }

  // killAfterUs: -1 no kill; -2 the moment a journal appears.
  Outcome Play(long killAfterUs, FileBytes& oldMystery, std::string& oldFame, std::string& oldLastwin) {
    GameDir dir;
    for (int n = 1; n <= 200; ++n) dir.AddPlayer(MakePlayer("Player " + std::to_string(n), 5, 5));
    dir.AddPlayer(MakePlayer(kName, 8, 5, "01-01-1990"));  // in the Kitchen, the murder room
    dir.PlaceWeapon(2, 5, "");
    dir.PlaceWeapon(8, 5, "Hard Disk");
    Outcome out;
    {
      stress::PromptDriver visit(dir.path(), kName);
      if (!visit.started()) {
        ADD_FAILURE() << visit.error();
        return out;
      }
      const std::vector<Step> steps = {kToMenu,
                                       {"T", "Please Choose a Key", "is in your possession!"},
                                       {"M", "<Y/N>", ""},
                                       {"Y", "Enter name of Alleged Suspect ---", ""},
                                       {"Dennis Dell\r", "Enter name of Murder Weapon ---", ""},
                                       {"Screwdriver\r", "Press {C} to {C}ontinue.", "You are Correct!!"}};
      for (const Step& step : steps) {
        if (!visit.Run(step)) {
          ADD_FAILURE() << visit.error();
          return out;
        }
      }
      oldMystery = ReadFiles(dir.path(), MysteryFileNames());
      oldFame = dir.Read("fame.dat");
      oldLastwin = dir.Read("lastwin.dat");
      auto start = stress::Clock::now();
      visit.Type("C");
      int status = 0;
      if (killAfterUs == -2) {
        while (!JournalIn(dir) && stress::Clock::now() - start < std::chrono::seconds(5)) {
        }
        visit.Kill();
      } else if (killAfterUs >= 0) {
        ::usleep(static_cast<useconds_t>(killAfterUs));
        visit.Kill();
      } else {
        // The win is written before the caller is told of it.
        EXPECT_TRUE(visit.Shows("SOLVED THE MURDER")) << "the win was never told";
        out.toldWithLines = dir.Read("fame.dat") != oldFame;
        visit.Type("C");
        EXPECT_TRUE(visit.Shows("Returning to bbs")) << "the win never ended";
      }
      visit.WaitEnd(10, status);
      out.seconds = std::chrono::duration<double>(stress::Clock::now() - start).count();
    }
    ReapOrphans();
    RunCheckIn(dir.path());
    out.mystery = ReadFiles(dir.path(), MysteryFileNames());
    out.fame = dir.Read("fame.dat");
    out.lastwin = dir.Read("lastwin.dat");
    out.weapons = ElevenWeapons(dir.Read("wea.dat"));
    for (const std::string& name : LeftOvers(dir.path())) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".tmp") out.leftOvers.push_back(name);
    }
    return out;
  }
};

TEST_F(WinCrash, KilledAtRandomInstantsEveryFileBelongsToOneMystery) {
  FileBytes oldMystery;
  std::string oldFame, oldLastwin;
  Outcome full = Play(-1, oldMystery, oldFame, oldLastwin);
  ASSERT_EQ(OneMystery(oldMystery, full.mystery), "");
  ASSERT_NE(full.mystery, oldMystery) << "the win made a new mystery";
  ASSERT_TRUE(WinLine("fame.dat", oldFame, full.fame));
  ASSERT_TRUE(WinLine("lastwin.dat", oldLastwin, full.lastwin));
  EXPECT_TRUE(full.toldWithLines);
  EXPECT_EQ(full.weapons, "");

  std::mt19937 engine(20261223);
  std::uniform_int_distribution<long> delay(0, static_cast<long>(full.seconds * 1.2e6));
  int newMysteries = 0, linesOnly = 0, nothing = 0;
  for (int kill = 0; kill < kWinKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    Outcome o = Play(kill % 3 == 2 ? -2 : delay(engine), oldMystery, oldFame, oldLastwin);
    EXPECT_EQ(OneMystery(oldMystery, o.mystery, true), "");
    bool famed = o.fame != oldFame, lastwon = o.lastwin != oldLastwin;
    EXPECT_EQ(famed, lastwon) << "the winner's two lines come together";
    if (famed) {
      EXPECT_TRUE(WinLine("fame.dat", oldFame, o.fame) && WinLine("lastwin.dat", oldLastwin, o.lastwin));
    }
    bool renewed = o.mystery != oldMystery && o.mystery.at("sus.dat") != oldMystery.at("sus.dat");
    // One commit: the winner's lines never stand with the old mystery.
    EXPECT_EQ(renewed, famed) << "the winner's lines and the new mystery come together";
    if (kill % 3 == 2) {
      EXPECT_TRUE(renewed) << "a commit begun is finished when the door is killed";
    }
    EXPECT_EQ(o.weapons, "");
    EXPECT_EQ(o.leftOvers, std::vector<std::string>{});
    newMysteries += renewed;
    linesOnly += famed && !renewed;
    nothing += !famed;
  }
  EXPECT_EQ(linesOnly, 0);
  std::printf("[ win: %d kills within %.1f ms of the last key: %d new mysteries, %d the lines only, %d nothing ]\n",
              kWinKills, full.seconds * 1.2e3, newMysteries, linesOnly, nothing);
}

}  // namespace
}  // namespace sleuther_test
