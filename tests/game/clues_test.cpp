// The clues over many draws: a question never names the murder weapon nor
// weapon 11, a peep-hole never the murderer nor suspect 11; and both clues
// as the location display offers them in a whole visit.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/catalogue.h"
#include "gamefiles/random_draw.h"
#include "tests/game/weapons_command_run.h"

namespace sleuther_test {
namespace {

// Tests the draws behind the two clues, suspects' answers and peep-holes, by playing them and
// reading the names back from the screen text. ManyClues repeats one clue with this seeded
// generator, and NamesAfter collects what was named, so a test can compare the set of names seen
// with the set allowed. Other tests feed chosen fractions to reach the edges of a draw or a long
// run of refused draws, and one uses the system generator. The last two play whole visits, where
// the location display makes the offer and the turns left show the price.
class SeededRandom : public gamefiles::RandomSource {
 public:
  explicit SeededRandom(unsigned seed) : engine_(seed) {}
  double Fraction() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  std::mt19937 engine_;
};

// Every name that follows `marker` (up to the next line end) in the text.
std::vector<std::string> NamesAfter(const std::string& text, const std::string& marker) {
  // Each search goes on behind the marker just found, so every occurrence counts once; an empty
  // marker would never move on. If no line end follows, the name runs to the end of the text.
  std::vector<std::string> names;
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    at += marker.size();
    std::size_t end = text.find("\r\n", at);
    names.push_back(text.substr(at, end - at));
  }
  return names;
}

std::string Repeat(const std::string& keys, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += keys;
  return s;
}

// Nine names are allowed in each test. The chance that 100 even draws miss one of them is about 9
// * (8/9)^100, or 0.00007, so a full set can be expected.
constexpr int kRounds = 100;

// Runs `clue` kRounds times with a seeded generator and returns the names it gave.
std::vector<std::string> ManyClues(const std::string& murderWeapon, const std::string& murderer,
                                   void (*clue)(game::Visit&), const std::string& marker) {
  GameDir dir;
  CommandRun run;
  run.command = [&](game::Visit& v) {
    // The fixed seed gives the same draws on every run. The standard leaves the distribution's
    // exact results to the library, so another standard library may draw other names.
    SeededRandom random(20261220);
    // A second visit on the same door: its output lands on the same screen, but it has its own
    // generator and its own solution.
    game::Visit visit(v.door, random, v.options);
    visit.MurderWeapon = murderWeapon;
    visit.Murderer = murderer;
    for (int i = 0; i < kRounds; ++i) {
      // A question costs three turns, so 20 turns would last for only six of them. Filling them up
      // each round keeps the clue on offer.
      visit.TurnsLeft = 20;
      clue(visit);
    }
  };
  // All the keys are typed ahead at the first prompt, two for each round: Y takes the offer and C
  // answers the pause after the clue.
  CommandResult r = RunCommand(dir, {{"[Y/N]", Repeat("YC", kRounds)}}, run);
  EXPECT_TRUE(r.visit.finished);
  return NamesAfter(r.screen, marker);
}

// Fixes the suspect, so that the question has the one-argument form that ManyClues and the run
// helper call.
void Question(game::Visit& v) { game::QuestionSuspect(v, "Eliza Epson"); }

TEST(ClueDrawsTest, QuestionsNeverNameTheMurderWeaponNorWeapon11) {
  for (const char* murderWeapon : {"Keyboard Cable", "Mac CRT Discharger", "BFH"}) {
    SCOPED_TRACE(murderWeapon);
    std::vector<std::string> named =
        ManyClues(murderWeapon, "Dennis Dell", Question, "has seen the " + Ansi().cyan);
    // Exactly one name per round; a round that gave no clue would otherwise go unnoticed in the
    // set.
    ASSERT_EQ(named.size(), static_cast<std::size_t>(kRounds));
    std::set<std::string> seen(named.begin(), named.end());
    // The first ten weapons without the answer. Comparing whole sets checks both sides: no
    // forbidden name came up, and none of the allowed ones is out of reach.
    std::set<std::string> expected(game::kWeaponNames.begin(), game::kWeaponNames.begin() + 10);
    expected.erase(murderWeapon);
    EXPECT_EQ(seen, expected);
  }
}

TEST(ClueDrawsTest, PeepHolesNeverNameTheMurdererNorSuspect11) {
  for (const char* murderer : {"Larry Laserjet", "Diane Dec", "Snidely Sysdyne"}) {
    SCOPED_TRACE(murderer);
    std::vector<std::string> named =
        ManyClues("Screwdriver", murderer, game::PeepHole, "you spot " + Ansi().cyan);
    ASSERT_EQ(named.size(), static_cast<std::size_t>(kRounds));
    std::set<std::string> seen(named.begin(), named.end());
    std::set<std::string> expected(game::kSuspectNames.begin(), game::kSuspectNames.begin() + 10);
    expected.erase(murderer);
    EXPECT_EQ(seen, expected);
  }
}

// Each tenth of the range stands for one weapon: 0.0999 times 10 is still below 1 and gives the
// first, 0.1 gives the second, and everything from 0.9 up gives the tenth.
TEST(ClueDrawsTest, TheEdgesOfTheFractionReachWeaponsOneAndTen) {
  struct Case {
    double fraction;
    const char* weapon;
  };
  const Case cases[] = {{0.0, "Keyboard Cable"}, {0.0999, "Keyboard Cable"}, {0.1, "Chip Puller"},
                        {0.9, "Mac CRT Discharger"}, {0.999999999, "Mac CRT Discharger"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    GameDir dir;
    CommandRun run;
    run.fractions = {c.fraction};
    run.command = Question;
    CommandResult r = RunCommand(dir, {{"[Y/N] ", "Y"}, {"}ontinue.", "C"}}, run);
    EXPECT_EQ(NamesAfter(r.screen, "has seen the " + Ansi().cyan), std::vector<std::string>{c.weapon});
  }
}

TEST(ClueDrawsTest, AGeneratorStuckOnTheAnswerIsDrawnFromUntilItMoves) {
  GameDir dir;
  CommandRun run;
  // 500 draws of the answer in a row, then one of weapon 3. A redraw loop that gave up earlier
  // would fail here. The blank lines add up: 501 draws and one more make 502.
  std::vector<double> fractions(500, SequenceRandom::For(7, 10));  // the Screwdriver
  fractions.push_back(SequenceRandom::For(3, 10));
  run.fractions = fractions;
  run.command = Question;
  CommandResult r = RunCommand(dir, {{"[Y/N] ", "Y"}, {"}ontinue.", "C"}}, run);
  EXPECT_EQ(NamesAfter(r.screen, "has seen the " + Ansi().cyan), std::vector<std::string>{"Soldering Iron"});
  // One blank line per draw, and one more before the clue.
  EXPECT_NE(r.screen.find("[Y/N] " + Repeat("\r\n", 502) + Ansi().magenta), std::string::npos);
}

// Real random draws differ from run to run, so this checks only that the answer is never named and
// that all 60 clues arrive, not which other names come up.
TEST(ClueDrawsTest, TheSystemGeneratorNeverRepeatsTheAnswerForever) {
  GameDir dir;
  CommandRun run;
  run.command = [](game::Visit& v) {
    game::Visit visit(v.door, gamefiles::SystemRandom(), v.options);
    visit.MurderWeapon = "Keyboard Cable";
    visit.Murderer = "Larry Laserjet";
    for (int i = 0; i < 30; ++i) {
      visit.TurnsLeft = 20;
      game::QuestionSuspect(visit, "Eliza Epson");
      game::PeepHole(visit);
    }
  };
  CommandResult r = RunCommand(dir, {{"[Y/N]", Repeat("YCYC", 30)}}, run);
  std::vector<std::string> weapons = NamesAfter(r.screen, "has seen the " + Ansi().cyan);
  std::vector<std::string> suspects = NamesAfter(r.screen, "you spot " + Ansi().cyan);
  EXPECT_EQ(weapons.size(), 30u);
  EXPECT_EQ(suspects.size(), 30u);
  for (const std::string& w : weapons) EXPECT_NE(w, "Keyboard Cable");
  for (const std::string& s : suspects) EXPECT_NE(s, "Larry Laserjet");
}

// Whole visits: the location display offers the clues.
TEST(CluesInAVisitTest, ASuspectMetIsQuestionedForThreeTurns) {
  GameDir dir;
  dir.AddPlayer(MakePlayer("Test Caller", 4, 1));  // where Larry Laserjet stands
  std::vector<Step> steps = StartUpSteps();
  steps.push_back({"[Y/N] ", "Y"});
  steps.push_back({"}ontinue.", "C"});
  steps.push_back({kMenuPrompt, "Q"});
  steps.push_back({"Saving Data", ""});
  VisitResult r = PlayVisit(dir, steps);
  const door::ColourCodes& c = Ansi();
  // After the pause the location is shown again, and its 17 turns are the 20 of the start less the
  // three for the question.
  EXPECT_NE(r.output.find(Line(c.green + "You see Larry Laserjet") + "\r\n" + "\r\n" + c.yellow +
                          "Would you like to question this supect? It will cost three (3) turns!" +
                          c.cyan + " [Y/N] " + "\r\n\r\n" +
                          Line(c.magenta + "Larry Laserjet has seen the " + c.cyan + "Keyboard Cable") +
                          ScreenEnd() + "You have " + c.cyan + " 17 Turns left!"),
            std::string::npos);
}

TEST(CluesInAVisitTest, APeepHoleTurnsUpWhenTheDrawIsFive) {
  GameDir dir;
  std::vector<Step> steps = StartUpSteps();
  steps.push_back({"[Y/N]", "Y"});
  steps.push_back({"}ontinue.", "C"});
  steps.push_back({kMenuPrompt, "Q"});
  steps.push_back({"Saving Data", ""});
  PlayOptions options;
  // The first fraction draws 5 out of 17, which makes the peep-hole appear; the second draws 3 out
  // of 10 and names the third suspect, Peter Procom.
  options.randomFractions = {SequenceRandom::For(5, 17), SequenceRandom::For(3, 10)};
  VisitResult r = PlayVisit(dir, steps, options);
  const door::ColourCodes& c = Ansi();
  EXPECT_NE(r.output.find(" Turns left!\r\n\r\n" + c.yellow +
                          "Very Lucky, you spotted a peep-hole! Would you like to look?" + c.green +
                          " [Y/N]" + "\r\n\r\n" +
                          Line(c.magenta + "Looking through the hole you spot " + c.cyan + "Peter Procom") +
                          ScreenEnd() + "\r\n\r\n"),
            std::string::npos);
  // Still 20 turns after the look: unlike a question, a peep-hole costs nothing.
  EXPECT_NE(r.output.find("You have " + c.cyan + " 20 Turns left!"), std::string::npos);
}

}  // namespace
}  // namespace sleuther_test
