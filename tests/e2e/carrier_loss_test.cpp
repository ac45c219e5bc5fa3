// The built sleuther when the caller hangs up at each kind of wait: the menu
// key, a line input, a key prompt, the continue prompt, the paged help, the
// sysop's chat, and the waits during which the game holds a data file. The
// program must end promptly, save nothing, leave every file as it was (a
// carried weapon goes back into the mansion) and hold no lock afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game/catalogue.h"
#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/records.h"
#include "tests/stress/prompt_driver.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

constexpr const char* kName = "Carrier Caller";
// Far above the second the door takes; the real figure is measured in bench/.
constexpr double kEndBoundSeconds = 5.0;

using stress::Step;

struct Case {
  const char* wait;
  std::function<void(GameDir&)> setup;
  std::vector<Step> steps;  // from the start of the visit; the last one is the wait
  bool sysopChat = false;   // the sysop opens a chat at the menu before the hang-up
  // A file the game once held through this wait; now free during the wait
  // (no caller keeps the other nodes out) and after the end.
  const char* sharedFile = nullptr;
  bool carries = false;            // the caller carries a weapon at the hang-up
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.wait; }

const Step kToMenu{"", "Please Choose a Key", ""};

std::string Message(const std::string& to, const std::string& text) {
  gamefiles::MessageRecord m;
  m.DaysOnSystem = 1;
  m.Recipient = to;
  m.TextLine1 = text;
  m.Sender = "Some Other Caller";
  std::array<std::uint8_t, gamefiles::MessageRecord::kSize> bytes{};
  m.Encode(bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::string Team(const std::string& name, const std::string& password) {
  gamefiles::TeamRecord t;
  t.TeamName = name;
  t.TeamPassword = password;
  t.TeamId = 1;
  t.Members = {"Some Other Caller", "OPEN", "OPEN", "OPEN", "OPEN"};
  std::array<std::uint8_t, gamefiles::TeamRecord::kSize> bytes{};
  t.Encode(bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<Case> Cases() {
  auto none = [](GameDir&) {};
  std::string help;
  for (int n = 1; n <= 60; ++n) help += "Help line " + std::to_string(n) + "\r\n";
  return {
      {"menu key", none, {kToMenu}},
      {"menu key with a weapon in hand",
       // (2,3) holds the Soldering Iron in a fresh game directory.
       [](GameDir& d) { d.AddPlayer(MakePlayer(kName, 2, 3, "01-01-1990")); },
       {kToMenu, {"T", "Please Choose a Key", "is in your possession!"}},
       false, nullptr, true},
      {"line input", none, {kToMenu, {"A", "OR PRESS RETURN", ""}}},
      {"key prompt",
       none,
       {kToMenu,
        {"L", "Enter {Player NAME} OR {ALL} OR ENTER/RETURN", ""},
        {"all\r", "TO: All", ""},
        {"first\rsecond\rthird\r", "Send this message? {Y/N}", ""}}},
      {"continue prompt", none, {kToMenu, {"R", "Press {C} to {C}ontinue.", "min. remaining."}}},
      {"paging", [help](GameDir& d) { d.Write("whotext.doc", help); }, {kToMenu, {"H", "More Y/N ?", ""}}},
      {"chat", none, {kToMenu}, true},
      {"continue prompt after a note",
       [](GameDir& d) { d.Write("MESSAGES.DAT", Message(kName, "Meet me in the Library")); },
       {{"", "Press {C} to {C}ontinue.", "Meet me in the Library"}},
       false, "MESSAGES.DAT"},
      {"line input after the players are listed",
       none,
       {kToMenu, {"L", "Enter {Player NAME} OR {ALL} OR ENTER/RETURN", ""}},
       false, "players.dat"},
      {"password of a team",
       [](GameDir& d) { d.Write("TEAMS.DAT", Team("Night Owls", "OWL")); },
       {kToMenu,
        {"C", "Please Choose a key", ""},
        {"J", "Please choose a team NUMBER", "Night Owls"},
        {"1\r", "Please enter PASSWORD", ""}},
       false, "TEAMS.DAT"},
  };
}

std::map<std::string, std::string> DataFiles(const GameDir& dir) {
  std::map<std::string, std::string> files;
  for (const char* name : {"players.dat", "wea.dat", "sus.dat", "MESSAGES.DAT", "TEAMS.DAT", "count.dat",
                           "accuse.dat", "lastwin.dat", "fame.dat"}) {
    files[name] = dir.Read(name);
  }
  return files;
}

bool Lockable(const GameDir& dir, const char* name) {
  gamefiles::LockedFile file;
  return gamefiles::LockedFile::Open(dir.File(name), gamefiles::Sharing::Exclusive, false, file).ok();
}

class CarrierLoss : public ::testing::TestWithParam<Case> {};

TEST_P(CarrierLoss, TheProgramEndsAndKeepsEveryFile) {
  const Case& c = GetParam();
  GameDir dir;
  c.setup(dir);
  stress::PromptDriver visit(dir.path(), kName, c.sysopChat);
  ASSERT_TRUE(visit.started()) << visit.error();
  for (const Step& step : c.steps) ASSERT_TRUE(visit.Run(step)) << visit.error();
  if (c.sysopChat) {
    ASSERT_TRUE(visit.console().Alt('c'));
    ASSERT_TRUE(visit.Shows("this is the Sysop.")) << "no chat";
  }
  if (c.sharedFile) {
    EXPECT_TRUE(Lockable(dir, c.sharedFile)) << c.sharedFile << " is held during the wait";
  }
  std::map<std::string, std::string> before = DataFiles(dir);

  int status = 0;
  auto hungUp = stress::Clock::now();
  visit.HangUp();
  ASSERT_TRUE(visit.WaitEnd(kEndBoundSeconds, status)) << "still running " << kEndBoundSeconds
                                                       << " s after the hang-up";
  double seconds = std::chrono::duration<double>(stress::Clock::now() - hungUp).count();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::printf("[ %s: ended %.2f s after the hang-up ]\n", c.wait, seconds);

  std::map<std::string, std::string> after = DataFiles(dir);
  for (const auto& [name, bytes] : before) {
    if (name == "wea.dat" && c.carries) continue;
    EXPECT_EQ(after[name], bytes) << name << " changed";
  }
  if (c.carries) {
    std::vector<std::string> cells = gamefiles::SplitItems(after["wea.dat"]);
    ASSERT_EQ(cells.size(), 100u);
    std::multiset<std::string> weapons(cells.begin(), cells.end());
    for (std::string_view weapon : game::kWeaponNames) {
      EXPECT_EQ(weapons.count(std::string(weapon)), 1u) << weapon;
    }
    EXPECT_EQ(cells[0], "Soldering Iron") << "not put back in the first empty cell";
  }
  for (const char* name : {"players.dat", "wea.dat", "MESSAGES.DAT", "TEAMS.DAT"}) {
    EXPECT_TRUE(Lockable(dir, name)) << name << " still locked";
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  bool upper = true;
  for (const char* p = info.param.wait; *p; ++p) {
    if (*p == ' ') {
      upper = true;
    } else {
      name += upper && *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 32) : *p;
      upper = false;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(AtEveryKindOfWait, CarrierLoss, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace sleuther_test
