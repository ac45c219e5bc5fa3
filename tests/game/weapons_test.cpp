// The weapon commands: lists, take, drop, inventory, and putting a carried
// weapon back, with the bytes the caller sees and the wea.dat they leave.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/catalogue.h"
#include "gamefiles/locked_file.h"
#include "tests/game/weapons_command_run.h"

namespace sleuther_test {
namespace {

// Empty hands show as "carried=;". The closing semicolon lets other tests append "cell=..." to the
// same string.
std::string Report(game::Visit& v) {
  return "turns=" + std::to_string(v.TurnsLeft) + ";carried=" + v.CarriedWeapon + ";";
}

// Steps that answer the one continue prompt of a command's screen.
std::vector<Step> AnswerContinue() { return {{"}ontinue.", "C"}}; }

// ClearGrids runs before the visit starts, so a list drawn from the cells would come out short.
// The expected bytes are built from the catalogue arrays, in their order, with one coloured line
// for each name.
TEST(WeaponListsTest, ShowTheWholeCatalogueWhateverTheGridsHold) {
  struct Case {
    const char* name;
    void (*command)(game::Visit&);
    std::string heading;
    std::string colour;
    std::vector<std::string> names;
  };
  std::vector<std::string> suspects(game::kSuspectNames.begin(), game::kSuspectNames.end());
  std::vector<std::string> weapons(game::kWeaponNames.begin(), game::kWeaponNames.end());
  const Case cases[] = {
      {"suspects", game::ListSuspects, "SUSPECTS!", Ansi().yellow, suspects},
      {"weapons", game::ListWeapons, "WEAPONS!", Ansi().magenta, weapons},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    dir.ClearGrids();
    CommandRun run;
    run.command = c.command;
    run.report = Report;
    CommandResult r = RunCommand(dir, AnswerContinue(), run);
    std::string expected = ClearBytes() + Line(Ansi().white + c.heading);
    for (const std::string& name : c.names) expected += Line(c.colour + name);
    expected += ScreenEnd();
    EXPECT_EQ(r.screen, expected);
    EXPECT_EQ(r.report, "turns=20;carried=;");
  }
}

TEST(WeaponListsTest, APlainCallerGetsTheSameTextsWithoutCodes) {
  GameDir dir;
  CommandRun run;
  run.visit.facts = VisitOptions::RemotePlainCaller();
  run.command = game::ListWeapons;
  CommandResult r = RunCommand(dir, AnswerContinue(), run);
  std::string expected = "\fWEAPONS!\r\n";
  for (std::string_view name : game::kWeaponNames) expected += std::string(name) + "\r\n";
  EXPECT_EQ(r.screen, expected + "\r\nPress {C} to {C}ontinue.\r\n");
}

// One row of the tables that RunTakeDrop plays for take, drop and inventory. Rows rely on the
// fixture's grid: Hard Disk lies at (2,5), Keyboard Cable at (2,1) and nothing at (10,5).
struct TakeDropCase {
  const char* name;
  void (*command)(game::Visit&);
  int vertical, horizontal;
  // An empty string means empty hands. The value "Hard Disk" also makes RunTakeDrop empty cell
  // (2,5) first, so a row need not list that change itself.
  std::string carried;            // in hand before the command
  std::string line;               // what the caller sees before the pause
  std::string remark;             // on the sysop's status row only
  std::string report;             // turns and hands afterwards
  std::vector<Placement> changes; // wea.dat afterwards, against the fixture's
};

// Puts the visit on the row's cell, runs its command and compares what the caller sees, the
// visit's own state, wea.dat and any remark. Memory and file are checked apart, because a command
// could change one and leave the other behind.
void RunTakeDrop(const TakeDropCase& c) {
  SCOPED_TRACE(c.name);
  GameDir dir;
  // A weapon in hand is not in the mansion at the same time.
  if (c.carried == "Hard Disk") dir.PlaceWeapon(2, 5, "");
  std::string before = dir.Read("wea.dat");
  CommandRun run;
  run.visit.withConsole = true;
  run.setUp = [&](game::Visit& v) {
    v.Vertical = c.vertical;
    v.Horizontal = c.horizontal;
    v.CarriedWeapon = c.carried;
  };
  run.command = c.command;
  run.report = [](game::Visit& v) {
    return Report(v) + "cell=" + v.WeaponGrid[v.Vertical][v.Horizontal] + ";";
  };
  CommandResult r = RunCommand(dir, AnswerContinue(), run);
  EXPECT_EQ(r.screen, Line(c.line) + ScreenEnd());
  EXPECT_EQ(r.report, c.report);
  std::vector<Placement> changes = c.changes;
  // The emptied home cell of a carried Hard Disk is in the file too. The drop at (10,6) therefore
  // expects two differences from the fixture: Hard Disk at (10,6) and nothing at (2,5).
  if (c.carried == "Hard Disk") changes.push_back({2, 5, ""});
  EXPECT_EQ(dir.Read("wea.dat"), WeaponFileWith(changes));
  if (!c.remark.empty()) {
    EXPECT_TRUE(ShowedOnStatusRow(r.visit.consoleOutput, c.remark));
    EXPECT_EQ(r.visit.output.find(c.remark), std::string::npos);
  }
}

// The first row pays one turn, 20 to 19, and empties the cell in memory and in the file. In the
// second both the hands and the cell hold a weapon, and the answer about the hands has to win. The
// two refusals cost no turn.
TEST(TakeWeaponTest, ChecksInOrderAndTakesFromTheCell) {
  const std::string white = Ansi().white;
  const TakeDropCase cases[] = {
      {"takes the weapon of the cell", game::TakeWeapon, 2, 5, "",
       "The Hard Disk is in your possession!", "", "turns=19;carried=Hard Disk;cell=;",
       {{2, 5, ""}}},
      {"carrying comes first, even on a weapon", game::TakeWeapon, 2, 1, "Hard Disk",
       white + "You already have a weapon in your possession!", "Boot This moron off!",
       "turns=20;carried=Hard Disk;cell=Keyboard Cable;", {}},
      {"an empty cell", game::TakeWeapon, 10, 5, "", white + "There are no weapons in this area!",
       "What a Dweeb!", "turns=20;carried=;cell=;", {}},
  };
  for (const TakeDropCase& c : cases) RunTakeDrop(c);
}

// A drop costs no turn even when it succeeds, so all four rows stay at 20. Empty hands and an
// occupied cell refuse it; the last two rows show that a hallway and a suspect do not.
TEST(DropWeaponTest, ChecksInOrderAndDropsAnywhereFree) {
  const std::string white = Ansi().white;
  const std::string magenta = Ansi().magenta;
  const TakeDropCase cases[] = {
      {"empty hands", game::DropWeapon, 10, 5, "", white + "You don't have a weapon Butthead!",
       "Twit this Jerk!", "turns=20;carried=;cell=;", {}},
      {"a weapon lies here", game::DropWeapon, 2, 1, "Hard Disk",
       white + "There is already a weapon here!  No can do!", "I.Q. -1",
       "turns=20;carried=Hard Disk;cell=Keyboard Cable;", {}},
      {"in a hallway", game::DropWeapon, 10, 6, "Hard Disk", magenta + "You have dropped the Hard Disk",
       "", "turns=20;carried=;cell=Hard Disk;", {{10, 6, "Hard Disk"}}},
      {"where a suspect stands", game::DropWeapon, 4, 1, "Hard Disk",
       magenta + "You have dropped the Hard Disk", "", "turns=20;carried=;cell=Hard Disk;",
       {{4, 1, "Hard Disk"}}},
  };
  for (const TakeDropCase& c : cases) RunTakeDrop(c);
}

TEST(ShowInventoryTest, NamesTheWeaponOrMocksEmptyHands) {
  const TakeDropCase cases[] = {
      {"carrying", game::ShowInventory, 10, 5, "Hard Disk",
       Ansi().magenta + "You are lugging around the Hard Disk", "",
       "turns=20;carried=Hard Disk;cell=;", {}},
      {"empty hands", game::ShowInventory, 10, 5, "",
       Ansi().white + "You are carrying nothing! I hope it isn't too heavy you twit!",
       "What kind of users do you let on here?", "turns=20;carried=;cell=;", {}},
  };
  for (const TakeDropCase& c : cases) RunTakeDrop(c);
}

// The boundary of the turn count: with one turn left the take still succeeds, and the count goes
// from 1 to 0. The BFH is what the fixture keeps at (3,1).
TEST(TakeWeaponTest, TakingTheLastTurnLeavesNone) {
  GameDir dir;
  CommandRun run;
  run.setUp = [](game::Visit& v) {
    v.Vertical = 3;
    v.Horizontal = 1;
    v.TurnsLeft = 1;
  };
  run.command = game::TakeWeapon;
  run.report = Report;
  CommandResult r = RunCommand(dir, AnswerContinue(), run);
  EXPECT_EQ(r.report, "turns=0;carried=BFH;");
}

// The search runs along row 1 from column 1, then goes on to the next row. In the last case rows 1
// and 2 are full and (3,1) holds the fixture's BFH, so the weapon lands at (3,2).
TEST(ReturnCarriedWeaponTest, PutsItInTheFirstEmptyCellInRowOrder) {
  struct Case {
    const char* name;
    std::vector<Placement> before;  // beyond the fixture's, Hard Disk taken from (2,5)
    std::vector<Placement> after;
    std::string report;
  };
  std::vector<Placement> fullRowOne;
  for (int h = 1; h <= 10; ++h) fullRowOne.push_back({1, h, "Junk " + std::to_string(h)});
  std::vector<Placement> rowOneAndTwoFull = fullRowOne;
  rowOneAndTwoFull.push_back({2, 5, "Junk"});
  const Case cases[] = {
      {"(1,1) when it is free", {}, {{1, 1, "Hard Disk"}}, "carried=;"},
      {"past a weapon at (1,1)", {{1, 1, "Junk"}}, {{1, 1, "Junk"}, {1, 2, "Hard Disk"}}, "carried=;"},
      {"into the next row", fullRowOne, {{2, 5, "Hard Disk"}}, "carried=;"},
      {"the first gap of a row", rowOneAndTwoFull, {{3, 2, "Hard Disk"}}, "carried=;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    dir.PlaceWeapon(2, 5, "");
    for (const Placement& p : c.before) dir.PlaceWeapon(p.vertical, p.horizontal, p.name);
    CommandRun run;
    run.setUp = [](game::Visit& v) { v.CarriedWeapon = "Hard Disk"; };
    run.command = game::ReturnCarriedWeapon;
    run.report = [](game::Visit& v) { return "carried=" + v.CarriedWeapon + ";"; };
    CommandResult r = RunCommand(dir, AnswerContinue(), run);
    EXPECT_EQ(r.screen,
              Line(Ansi().white + "The weapon you were carrying has been left in a random location!") +
                  ScreenEnd());
    EXPECT_EQ(r.report, c.report);
    // The order counts, as a cell can be named twice and the later entry has to stand. In the
    // third case (2,5) is first emptied and then filled with the Hard Disk.
    std::vector<Placement> expected = {{2, 5, ""}};
    for (const Placement& p : c.before) expected.push_back(p);
    for (const Placement& p : c.after) expected.push_back(p);
    EXPECT_EQ(dir.Read("wea.dat"), WeaponFileWith(expected));
  }
}

// With no empty cell the weapon cannot be placed, so it stays in hand. The caller gets the same
// message as after a successful return.
TEST(ReturnCarriedWeaponTest, AFullGridIsRewrittenAndTheMessageStillShown) {
  GameDir dir;
  std::string full;
  // A hundred names fill the 10 by 10 grid. The bare line feeds act as a marker: the names do not
  // change, so the CR LF pairs expected at the end show that the file was written again.
  for (int k = 1; k <= 100; ++k) full += "Junk " + std::to_string(k) + "\n";  // LF only
  dir.Write("wea.dat", full);
  CommandRun run;
  run.setUp = [](game::Visit& v) { v.CarriedWeapon = "Hard Disk"; };
  run.command = game::ReturnCarriedWeapon;
  run.report = [](game::Visit& v) { return "carried=" + v.CarriedWeapon + ";"; };
  CommandResult r = RunCommand(dir, AnswerContinue(), run);
  EXPECT_EQ(r.screen,
            Line(Ansi().white + "The weapon you were carrying has been left in a random location!") +
                ScreenEnd());
  EXPECT_EQ(r.report, "carried=Hard Disk;");
  std::string rewritten;
  for (int k = 1; k <= 100; ++k) rewritten += "Junk " + std::to_string(k) + "\r\n";
  EXPECT_EQ(dir.Read("wea.dat"), rewritten);
}

// The script of steps is empty because the silent form shows no continue prompt to answer. The
// weapon is still placed by the same search, here at the free (1,1).
TEST(ReturnCarriedWeaponTest, SilentReturnSaysNothing) {
  GameDir dir;
  dir.PlaceWeapon(2, 5, "");
  CommandRun run;
  run.setUp = [](game::Visit& v) { v.CarriedWeapon = "Hard Disk"; };
  run.command = game::ReturnCarriedWeaponSilently;
  run.report = [](game::Visit& v) { return "carried=" + v.CarriedWeapon + ";cell=" + v.WeaponGrid[1][1]; };
  CommandResult r = RunCommand(dir, {}, run);
  EXPECT_EQ(r.screen, "");
  EXPECT_EQ(r.report, "carried=;cell=Hard Disk");
  EXPECT_EQ(dir.Read("wea.dat"), WeaponFileWith({{2, 5, ""}, {1, 1, "Hard Disk"}}));
}

TEST(ReturnCarriedWeaponTest, SilentReturnGivesUpOnALockThatStays) {
  GameDir dir;
  dir.PlaceWeapon(2, 5, "");
  std::string before = dir.Read("wea.dat");
  CommandRun run;
  run.setUp = [](game::Visit& v) { v.CarriedWeapon = "Hard Disk"; };
  run.command = [](game::Visit& v) {
    // Another node holds wea.dat for longer than the return waits.
    gamefiles::LockedFile other;
    // If the lock fails, the printed text spoils the empty screen expected below, so the test
    // cannot pass without the lock in place. The local object keeps wea.dat held until the lambda
    // ends, past the return's whole wait.
    if (!gamefiles::LockedFile::Open("wea.dat", gamefiles::Sharing::Exclusive, false, other).ok()) {
      v.door.PrintText("could not lock wea.dat");
    }
    game::ReturnCarriedWeaponSilently(v);
  };
  run.report = [](game::Visit& v) { return "carried=" + v.CarriedWeapon + ";"; };
  CommandResult r = RunCommand(dir, {}, run);
  EXPECT_EQ(r.screen, "");
  EXPECT_EQ(r.report, "carried=Hard Disk;");
  EXPECT_EQ(dir.Read("wea.dat"), before);
}

TEST(ReturnCarriedWeaponTest, CarrierLossWhileCarryingPutsTheWeaponBack) {
  GameDir dir;
  CommandRun run;
  run.endsVisit = true;
  run.setUp = [](game::Visit& v) {
    // Without this handler the Hard Disk would be lost: the take has emptied (2,5), and the hands
    // that hold the weapon vanish with the visit.
    v.door.OnExit([&v] { game::ReturnCarriedWeaponSilently(v); });
    v.Vertical = 2;
    v.Horizontal = 5;
  };
  run.command = game::TakeWeapon;
  // The caller hangs up at the continue prompt.
  CommandResult r = RunCommand(dir, {{"}ontinue.", ""}}, run);
  EXPECT_TRUE(r.visit.finished);
  EXPECT_EQ(r.visit.output.find(kCommandEnd), std::string::npos);
  EXPECT_EQ(dir.Read("wea.dat"), WeaponFileWith({{2, 5, ""}, {1, 1, "Hard Disk"}}));
}

// Other nodes change wea.dat while this visit runs; the visit acts on what
// the file holds at the moment of the command.
TEST(WeaponsBetweenNodesTest, EachChangeWorksOnTheFileAsItIsNow) {
  struct Case {
    const char* name;
    void (*command)(game::Visit&);
    std::string carried;
    std::vector<Placement> elsewhere;  // done by another node after start-up
    std::string line;
    std::string report;
    std::vector<Placement> after;  // wea.dat at the end, against the fixture's
  };
  const std::string white = Ansi().white;
  // Each row fails if the command trusts the grid loaded at start-up. The first would hand out a
  // second Hard Disk, the second would write the old (10,4) over the Rubber Chicken, and the third
  // would drop a weapon onto the BFH.
  const Case cases[] = {
      {"a weapon taken meanwhile is not there", game::TakeWeapon, "", {{2, 5, ""}},
       white + "There are no weapons in this area!", "turns=20;carried=;cell=;", {{2, 5, ""}}},
      {"a drop made elsewhere survives a take", game::TakeWeapon, "", {{10, 4, "Rubber Chicken"}},
       "The Hard Disk is in your possession!", "turns=19;carried=Hard Disk;cell=;",
       {{10, 4, "Rubber Chicken"}, {2, 5, ""}}},
      {"a weapon dropped here meanwhile blocks a drop", game::DropWeapon, "BFH",
       {{3, 1, ""}, {2, 5, "BFH"}}, white + "There is already a weapon here!  No can do!",
       "turns=20;carried=BFH;cell=BFH;", {{3, 1, ""}, {2, 5, "BFH"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    if (c.command == game::DropWeapon) dir.PlaceWeapon(2, 5, "");
    CommandRun run;
    run.setUp = [&](game::Visit& v) {
      v.Vertical = 2;
      v.Horizontal = 5;
      v.CarriedWeapon = c.carried;
      // The visit has loaded its grid before setUp runs, and PlaceWeapon works on the game
      // directory, which leaves the visit's copy out of date on purpose.
      for (const Placement& p : c.elsewhere) dir.PlaceWeapon(p.vertical, p.horizontal, p.name);
    };
    run.command = c.command;
    run.report = [](game::Visit& v) {
      return Report(v) + "cell=" + v.WeaponGrid[v.Vertical][v.Horizontal] + ";";
    };
    CommandResult r = RunCommand(dir, AnswerContinue(), run);
    EXPECT_EQ(r.screen, Line(c.line) + ScreenEnd());
    EXPECT_EQ(r.report, c.report);
    EXPECT_EQ(dir.Read("wea.dat"), WeaponFileWith(c.after));
  }
}

// The take at (2,5) brings the whole grid up to date, not just the cell it works on: the distant
// (9,9) shows the other node's drop.
TEST(WeaponsBetweenNodesTest, ADropElsewhereShowsInTheVisitsGrid) {
  GameDir dir;
  CommandRun run;
  run.setUp = [&](game::Visit& v) {
    v.Vertical = 2;
    v.Horizontal = 5;
    dir.PlaceWeapon(9, 9, "Rubber Chicken");
  };
  run.command = game::TakeWeapon;
  run.report = [](game::Visit& v) { return "far=" + v.WeaponGrid[9][9] + ";"; };
  CommandResult r = RunCommand(dir, AnswerContinue(), run);
  EXPECT_EQ(r.report, "far=Rubber Chicken;");
}

// Two visits on two nodes loaded the same grid; the first takes the Hard
// Disk, then the second presses T on the same cell: it must not get a copy.
// (Each waits for the other through marker files in the game directory.)
TEST(WeaponsBetweenNodesTest, TwoVisitsTakingOneWeaponOnlyOneGetsIt) {
  GameDir dir;
  // Polls up to 500 times at 10 ms, about 5 seconds, then returns all the same. A partner that
  // died cannot hang the test here; the checks further down judge the result.
  auto waitFor = [&](const std::string& marker) {
    for (int i = 0; i < 500 && !dir.Exists(marker); ++i) usleep(10000);
  };
  auto runVisit = [&](bool first) {
    CommandRun run;
    // The two waits fix the order. Each visit has its grid before it writes its marker. The first
    // then waits for the second's marker, and the second waits until the take is over, so it
    // starts from a grid that still shows the Hard Disk.
    run.setUp = [&, first](game::Visit& v) {
      v.Vertical = 2;
      v.Horizontal = 5;
      dir.Write(first ? "loaded-first" : "loaded-second", "");
      waitFor(first ? "loaded-second" : "taken-first");
    };
    run.command = [&, first](game::Visit& v) {
      game::TakeWeapon(v);
      if (first) dir.Write("taken-first", "");
    };
    run.report = [](game::Visit& v) { return "carried=" + v.CarriedWeapon + ";"; };
    return RunCommand(dir, {{"}ontinue.", "C"}}, run);
  };
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    CommandResult r = runVisit(false);
    // Failed expectations in the child would not reach the parent's test run, so the child judges
    // its own result and passes it on as the exit status. _exit also skips destructors, so dir is
    // not torn down while the parent still works in it.
    bool right = r.report == "carried=;" &&
                 r.screen == Line(Ansi().white + "There are no weapons in this area!") + ScreenEnd();
    _exit(right ? 0 : 1);
  }
  CommandResult first = runVisit(true);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_EQ(first.report, "carried=Hard Disk;");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second visit got the weapon too";
  EXPECT_EQ(dir.Read("wea.dat"), WeaponFileWith({{2, 5, ""}}));
}

// Whole visits: the weapon in hand when the visit ends.
TEST(CarriedWeaponInAVisitTest, QuittingPutsItInTheFirstEmptyCellBeforeSaving) {
  GameDir dir;
  dir.AddPlayer(MakePlayer("Test Caller", 2, 5));
  std::vector<Step> steps = StartUpSteps();
  steps.push_back({kMenuPrompt, "T"});
  steps.push_back({"}ontinue.", "C"});
  steps.push_back({kMenuPrompt, "Q"});
  steps.push_back({"}ontinue.", "C"});
  steps.push_back({"Saving Data", ""});
  VisitResult r = PlayVisit(dir, steps);
  EXPECT_TRUE(r.finished);
  const door::ColourCodes& c = Ansi();
  std::size_t taken = r.output.find(Line("The Hard Disk is in your possession!") + ScreenEnd());
  ASSERT_NE(taken, std::string::npos);
  // Searching backwards and then forwards from the take shows that the Hard Disk was in view
  // before it and not again afterwards.
  EXPECT_NE(r.output.rfind("You see the Hard Disk", taken), std::string::npos);
  EXPECT_EQ(r.output.find("You see the Hard Disk", taken), std::string::npos);
  // One unbroken string, so the order is checked too: the weapon goes back and its pause ends
  // before saving starts.
  EXPECT_NE(r.output.find(Line(c.red + "RETURNING TO BBS") +
                          Line(c.white + "The weapon you were carrying has been left in a random location!") +
                          ScreenEnd() + Line(c.white + "Saving Data")),
            std::string::npos);
  EXPECT_EQ(dir.Read("wea.dat"), WeaponFileWith({{2, 5, ""}, {1, 1, "Hard Disk"}}));
}

TEST(CarriedWeaponInAVisitTest, CarrierLossPutsItBackWithoutSaving) {
  GameDir dir;
  dir.AddPlayer(MakePlayer("Test Caller", 2, 5));
  std::string players = dir.Read("players.dat");
  std::vector<Step> steps = StartUpSteps();
  steps.push_back({kMenuPrompt, "T"});
  steps.push_back({"}ontinue.", "C"});
  steps.push_back({kMenuPrompt, ""});  // and the caller hangs up
  VisitResult r = PlayVisit(dir, steps);
  EXPECT_TRUE(r.finished);
  // The weapon still moves to (1,1), but without the message, which no caller is left to read.
  EXPECT_EQ(r.output.find("random location"), std::string::npos);
  EXPECT_EQ(dir.Read("wea.dat"), WeaponFileWith({{2, 5, ""}, {1, 1, "Hard Disk"}}));
  EXPECT_EQ(dir.Read("players.dat"), players);
}

}  // namespace
}  // namespace sleuther_test
