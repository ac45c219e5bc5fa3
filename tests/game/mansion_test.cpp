// Getting about the mansion: the location display, steps, the wall, the
// blood stains of the murder room and the passage between opposite corners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/colours.h"
#include "tests/support/fake_random.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

// Follows a returning player through the mansion and checks both what the caller sees and what is
// saved. StandAt chooses the starting cell, Then joins the start-up steps with those of the test,
// and PlayVisit runs the script. The expected text is put together in the order of the screens, so
// a missing pause or a message in the wrong place fails the comparison. Tests that read the saved
// record end with kQuit and EndsByItself, so that the visit has stored the player before the
// record is read.
const door::ColourCodes c = door::ColourCodes::Ansi();

std::string Line(const std::string& text) { return text + "\r\n"; }
std::string Continue() { return ContinueBytes(c); }

std::string Location(int vertical, int horizontal) {
  // Row first, then column. North lowers the row and east raises the column, so N and E from (5,5)
  // lead to (4,6).
  return ClearBytes() + Line(c.magenta + "Location (" + std::to_string(vertical) + "," +
                             std::to_string(horizontal) + ")");
}

std::string Turns(int turns) {
  // A number that is not negative has a space where the minus sign would stand: 18 is shown as "
  // 18".
  return Line("You have " + c.cyan + (turns >= 0 ? " " : "") + std::to_string(turns) +
              " Turns left!");
}

// Built from c and therefore defined after it, as globals in one source file are initialised from
// top to bottom. It stops at the question; the tests add the line end that follows the answer.
const std::string kPassageOffer = c.yellow +
                                  "You see a passage here going down! Would you like to take it?" +
                                  c.green + " [Y/N]";

// A returning player standing at (vertical, horizontal), grids empty.
void StandAt(GameDir& dir, int vertical, int horizontal, const std::string& lastMove = "South") {
  // Clears weapons and suspects first, so tests place theirs after this call. The last move can be
  // set by a test that wants to see whether the visit changes it.
  dir.ClearGrids();
  dir.AddPlayer(MakePlayer("Test Caller", vertical, horizontal, "12-19-2026", lastMove));
}

std::vector<Step> Then(const std::vector<Step>& more) {
  std::vector<Step> steps = StartUpSteps();
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// Waiting for "Saving Data" keeps the script going until the visit has begun to store the player.
const std::vector<Step> kQuit = {{kMenuPrompt, "Q"}, {"Saving Data", ""}};

std::vector<Step> Then(const std::vector<Step>& more, const std::vector<Step>& last) {
  // Adds a common ending to the steps of a test, usually kQuit.
  std::vector<Step> steps = Then(more);
  steps.insert(steps.end(), last.begin(), last.end());
  return steps;
}

PlayOptions EndsByItself() {
  PlayOptions options;
  options.visit.hangUpAtEnd = false;
  return options;
}

TEST(LocationTest, ShowsTheCellWhatLiesThereAndTheTurns) {
  struct Case {
    const char* name;
    int vertical, horizontal;
    std::string weapon, suspect;
    std::string expected;
  };
  // The suspect's case stops before the turns, because the question about the suspect comes first.
  // In the other two the turns follow the cell's own lines directly.
  const Case cases[] = {
      {"room", 10, 5, "", "",
       Location(10, 5) + Line(c.white + "You are in the Foyer") + Turns(20) + "\r\n\r\n"},
      {"hallway with a weapon", 2, 3, "Soldering Iron", "",
       Location(2, 3) + Line(c.white + "You are in a Hallway") +
           Line(c.yellow + "You see the Soldering Iron") + Turns(20) + "\r\n\r\n"},
      {"billiard room with a suspect", 1, 8, "BFH", "Diane Dec",
       Location(1, 8) + Line(c.white + "You are in the Billard Room") +
           Line(c.yellow + "You see the BFH") + Line(c.green + "You see Diane Dec") + "\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameDir dir;
    StandAt(dir, k.vertical, k.horizontal);
    // Must come after StandAt, which empties the grids.
    if (!k.weapon.empty()) dir.PlaceWeapon(k.vertical, k.horizontal, k.weapon);
    std::vector<Step> steps = StartUpSteps();
    if (!k.suspect.empty()) {
      dir.PlaceSuspect(k.vertical, k.horizontal, k.suspect);
      // A suspect in the cell brings up a yes or no question before the menu. Without this answer
      // the visit would never reach the last step.
      steps.push_back({"[Y/N]", "N"});
    }
    steps.push_back({kMenuPrompt, ""});
    VisitResult r = PlayVisit(dir, steps);
    ASSERT_EQ(r.failedStep, "");
    EXPECT_EQ(ScreenAt(r.output, k.expected), k.expected);
  }
}

TEST(LocationTest, PeepHoleComesRightAfterTheTurnsWhenTheDrawIsFive) {
  GameDir dir;
  StandAt(dir, 10, 5);
  PlayOptions options;
  // Replaces chance with a fixed draw, so the peep-hole turns up at the first display in every
  // run.
  options.randomFractions = {SequenceRandom::For(5, 17)};
  VisitResult r = PlayVisit(dir, Then({{"peep-hole!", "N"}, {kMenuPrompt, ""}}), options);
  ASSERT_EQ(r.failedStep, "");
  // One empty line stands between the turns and the message, where a display without a peep-hole
  // has two before the menu.
  std::string expected = Turns(20) + "\r\n" + c.yellow + "Very Lucky, you spotted a peep-hole!";
  EXPECT_EQ(ScreenAt(r.output, expected), expected);
}

TEST(MoveTest, WallStopsTheMoveAndRefundsTheTurn) {
  struct Case {
    int vertical, horizontal;
    std::string key, word;
  };
  // Each cell lies on the edge that its key points at, such as row 1 for north and column 10 for
  // east.
  const Case cases[] = {
      {1, 5, "N", "North"}, {10, 5, "S", "South"}, {5, 10, "E", "East"}, {5, 1, "W", "West"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.word);
    GameDir dir;
    StandAt(dir, k.vertical, k.horizontal);
    VisitResult r = PlayVisit(dir, Then({{kMenuPrompt, k.key}, {"rubbing noses", "C"}}, kQuit),
                              EndsByItself());
    ASSERT_EQ(r.failedStep, "");
    // The move is announced before the wall is noticed, and the location after the pause is the
    // one the player started from.
    std::string expected = Line(c.white + "Moving " + k.word) + "\r\n" + "\r\n" +
                           Line(c.cyan + "I believe you are rubbing noses with a wall.") + "\r\n" +
                           Continue() + "\r\n" + Location(k.vertical, k.horizontal);
    EXPECT_EQ(ScreenAt(r.output, expected), expected);
    std::string after = Location(k.vertical, k.horizontal);
    // The first display also shows 20 turns, so the search has to start behind the wall message to
    // prove the refund.
    std::size_t at = r.output.find(after, r.output.find("rubbing noses"));
    EXPECT_NE(r.output.find(Turns(20), at), std::string::npos);
    gamefiles::PlayerRecord saved = dir.Players()[0];
    // The direction is saved even though the player did not get anywhere.
    EXPECT_EQ(gamefiles::Trimmed(saved.LastMove), k.word);
    EXPECT_EQ(saved.Vertical, k.vertical);
    EXPECT_EQ(saved.Horizontal, k.horizontal);
  }
}

TEST(MoveTest, StepCostsATurnAndIsSavedWithItsDirection) {
  GameDir dir;
  StandAt(dir, 5, 5);
  VisitResult r = PlayVisit(dir, Then({{kMenuPrompt, "N"}, {kMenuPrompt, "E"}}, kQuit),
                            EndsByItself());
  ASSERT_EQ(r.failedStep, "");
  // Two steps from (5,5), north to (4,5) and east to (4,6), leave 18 of the 20 turns.
  std::string expected = Line(c.white + "Moving East") + "\r\n" + Location(4, 6) +
                         Line(c.white + "You are in a Hallway") + Turns(18);
  EXPECT_EQ(ScreenAt(r.output, expected), expected);
  gamefiles::PlayerRecord saved = dir.Players()[0];
  // Only the later of the two directions remains in the record.
  EXPECT_EQ(gamefiles::Trimmed(saved.LastMove), "East");
  EXPECT_EQ(saved.Vertical, 4);
  EXPECT_EQ(saved.Horizontal, 6);
}

TEST(BloodStainsTest, ShownWhenAMoveEntersTheMurderRoom) {
  struct Case {
    int vertical, horizontal;
    std::string key, word;
    int toVertical, toHorizontal;
  };
  // Both southern corners are the Bathroom.
  const Case cases[] = {{10, 2, "W", "West", 10, 1}, {10, 9, "E", "East", 10, 10}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.word);
    GameDir dir;
    dir.SetSolution("Screwdriver", "Dennis Dell", "Bathroom");
    StandAt(dir, k.vertical, k.horizontal);
    // These corners also have a passage, so its question must be answered after the pause for the
    // stains and before the menu.
    VisitResult r = PlayVisit(dir, Then({{kMenuPrompt, k.key}, {"blood stains", "C"},
                                         {"[Y/N]", "N"}, {kMenuPrompt, ""}}));
    ASSERT_EQ(r.failedStep, "");
    // Fixes the order of an arrival: the move, the stains with their pause, the passage offer, and
    // only then the location.
    std::string expected = Line(c.white + "Moving " + k.word) + "\r\n" + "\r\n" +
                           Line(c.red + "You see blood stains on the carpet here!") + "\r\n" +
                           Continue() + "\r\n" + kPassageOffer + "\r\n" +
                           Location(k.toVertical, k.toHorizontal) +
                           Line(c.white + "You are in the Bathroom");
    EXPECT_EQ(ScreenAt(r.output, expected), expected);
  }
}

TEST(BloodStainsTest, NotShownWithoutAMoveIntoTheMurderRoom) {
  struct Case {
    const char* name;
    std::string room;
    int vertical, horizontal;
    std::vector<Step> steps;
  };
  // The first case moves, but into the Foyer at (10,5). The second stands in the murder room
  // without moving. The third arrives in it through the passage, from (1,1) to (10,10), which does
  // not count as a move.
  const Case cases[] = {
      {"another room", "Kitchen", 10, 6, {{kMenuPrompt, "W"}, {kMenuPrompt, ""}}},
      {"starting in it", "Kitchen", 8, 5, {{kMenuPrompt, ""}}},
      {"through the passage", "Bathroom", 1, 1,
       {{"[Y/N]", "Y"}, {"opposite end", "C"}, {kMenuPrompt, ""}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameDir dir;
    dir.SetSolution("Screwdriver", "Dennis Dell", k.room);
    StandAt(dir, k.vertical, k.horizontal);
    VisitResult r = PlayVisit(dir, Then(k.steps));
    ASSERT_EQ(r.failedStep, "");
    EXPECT_EQ(r.output.find("blood stains"), std::string::npos);
  }
}

TEST(PassageTest, LeadsToTheOppositeCornerAtNoCost) {
  struct Case {
    int vertical, horizontal, toVertical, toHorizontal;
    std::string room;
  };
  // Each coordinate becomes 11 minus itself, so (1,10) leads to (10,1). All four corners are tried
  // as a starting point.
  const Case cases[] = {{10, 10, 1, 1, "Library"},
                        {1, 1, 10, 10, "Bathroom"},
                        {1, 10, 10, 1, "Bathroom"},
                        {10, 1, 1, 10, "Study"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.room);
    GameDir dir;
    // A last move other than the default of StandAt lets the check on the saved record show that
    // the passage leaves it alone.
    StandAt(dir, k.vertical, k.horizontal, "West");
    VisitResult r =
        PlayVisit(dir, Then({{"[Y/N]", "Y"}, {"opposite end", "C"}}, kQuit), EndsByItself());
    ASSERT_EQ(r.failedStep, "");
    // Still 20 turns on arrival: the passage is free, unlike a step.
    std::string expected = kPassageOffer + "\r\n" +
                           Line(c.white + "You emerge in the opposite end of the Mansion!") +
                           "\r\n" + Continue() + "\r\n" + Location(k.toVertical, k.toHorizontal) +
                           Line(c.white + "You are in the " + k.room) + Turns(20);
    EXPECT_EQ(ScreenAt(r.output, expected), expected);
    // Offered once: not again on arrival.
    EXPECT_EQ(r.output.find("passage", r.output.find("opposite end")), std::string::npos);
    gamefiles::PlayerRecord saved = dir.Players()[0];
    EXPECT_EQ(gamefiles::Trimmed(saved.LastMove), "West");
    EXPECT_EQ(saved.Vertical, k.toVertical);
    EXPECT_EQ(saved.Horizontal, k.toHorizontal);
  }
}

TEST(PassageTest, DeclinedItIsOfferedAgainAtEveryDisplay) {
  GameDir dir;
  StandAt(dir, 10, 10);
  // R makes the game show the location again without a step, so the second offer cannot come from
  // entering the corner. The small n declines as well as the capital one.
  VisitResult r = PlayVisit(
      dir, Then({{"[Y/N]", "N"}, {kMenuPrompt, "R"}, {"min. remaining.", "C"}, {"[Y/N]", "n"},
                 {kMenuPrompt, ""}}));
  ASSERT_EQ(r.failedStep, "");
  std::string expected = kPassageOffer + "\r\n" + Location(10, 10);
  std::size_t first = r.output.find(expected);
  ASSERT_NE(first, std::string::npos);
  // Searching from one past the first match demands a second offer that is again followed by the
  // location.
  EXPECT_NE(r.output.find(expected, first + 1), std::string::npos);
}

TEST(PassageTest, WithoutTurnsThePlayerStays) {
  GameDir dir;
  StandAt(dir, 1, 1);
  // Twenty steps east and back, declining the passage at every return.
  std::vector<Step> steps = StartUpSteps();
  // The first offer comes at the start, before any step has been taken.
  steps.push_back({"[Y/N]", "N"});
  for (int i = 0; i < 20; ++i) {
    bool east = i % 2 == 0;
    steps.push_back({kMenuPrompt, east ? "E" : "W"});
    // Odd steps lead back to (1,1) and bring the offer again, ten times in all. The last return is
    // step 19 counted from 0, which spends the twentieth turn, so the Y is given with none left.
    if (!east) steps.push_back({"[Y/N]", i == 19 ? "Y" : "N"});
  }
  steps.push_back({"not enough turns", "C"});
  steps.push_back({kMenuPrompt, ""});
  VisitResult r = PlayVisit(dir, steps);
  ASSERT_EQ(r.failedStep, "");
  std::string expected = kPassageOffer + "\r\n" +
                         Line(c.white + "Sorry not enough turns left to take passage!") + "\r\n" +
                         Continue() + "\r\n" + Location(1, 1) +
                         Line(c.white + "You are in the Library") + Turns(0);
  // The declined offers have the same wording, so the comparison starts at the last one. After the
  // refusal the location follows with no further offer.
  EXPECT_EQ(ScreenAt(r.output, expected, r.output.rfind(kPassageOffer)), expected);
}

}  // namespace
}  // namespace sleuther_test
