// The built sleuther when the caller hangs up at each kind of wait: the menu
// key, a line input, a key prompt, the continue prompt, the paged help, the
// sysop's chat, and the waits during which the game holds a data file. The
// program must end promptly, save nothing, leave every file as it was (a
// carried weapon goes back into the mansion) and hold no lock afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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
#include "tests/stress/caller_line.h"
#include "tests/stress/screen_text.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kName = "Carrier Caller";
// Far above the second the door takes; the real figure is measured in bench/.
constexpr double kEndBoundSeconds = 5.0;

// The sysop's terminal: a pseudo-terminal whose slave the door opens as its
// local console.
class ConsolePty {
 public:
  ConsolePty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master_);
    ::unlockpt(master_);
    name_ = ::ptsname(master_);
    struct winsize size = {25, 80, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Held open so the console never sees a hang-up of its own.
    slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~ConsolePty() {
    ::close(master_);
    ::close(slave_);
  }
  const std::string& name() const { return name_; }
  void Drain() {
    char chunk[4096];
    while (::read(master_, chunk, sizeof chunk) > 0) {
    }
  }
  // ALT plus a key: ESC and the key in one write, well within the escape delay.
  void Alt(char key) {
    char bytes[2] = {27, key};
    ASSERT_EQ(::write(master_, bytes, 2), 2);
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_;
};

struct Step {
  std::string send;     // typed first (empty: nothing)
  std::string until;    // then the screen must end in this ...
  std::string context;  // ... having shown this since the key ("" = anything)
};

struct Case {
  const char* wait;
  std::function<void(GameDir&)> setup;
  std::vector<Step> steps;  // from the start of the visit; the last one is the wait
  bool sysopChat = false;   // the sysop opens a chat at the menu before the hang-up
  const char* heldFile = nullptr;  // a file the game holds during the wait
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
      {"continue prompt while the notes are open",
       [](GameDir& d) { d.Write("MESSAGES.DAT", Message(kName, "Meet me in the Library")); },
       {{"", "Press {C} to {C}ontinue.", "Meet me in the Library"}},
       false, "MESSAGES.DAT"},
      {"line input while the players are listed",
       none,
       {kToMenu, {"L", "Enter {Player NAME} OR {ALL} OR ENTER/RETURN", ""}},
       false, "players.dat"},
      {"password while a team is held",
       [](GameDir& d) { d.Write("TEAMS.DAT", Team("Night Owls", "OWL")); },
       {kToMenu,
        {"C", "Please Choose a key", ""},
        {"J", "Please choose a team NUMBER", "Night Owls"},
        {"1\r", "Please enter PASSWORD", ""}},
       false, "TEAMS.DAT"},
  };
}

class Visit {
 public:
  Visit(GameDir& dir, bool console) : dir_(dir) {
    dir.Write("DORINFO1.DEF", "Test BBS\r\nSy\r\nSop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nCarrier\r\nCaller\r\n"
                              "Here\r\n1\r\n100\r\n180\r\n-1\r\n");
    std::vector<std::string> args = {dir.File("DORINFO1.DEF")};
    if (console) args = {"--console", console_.name(), dir.File("DORINFO1.DEF")};
    std::string error;
    started_ = line_.Start(std::string(SLEUTHER_BUILD_DIR) + "/sleuther", args, dir.path(),
                           dir.File("sleuther.stderr"), error);
    EXPECT_TRUE(started_) << error;
  }
  ~Visit() {
    if (!reaped_) {
      line_.Kill();
      ::waitpid(line_.pid(), nullptr, 0);
    }
  }

  // Types the step's keys, then answers the start-up's pauses (C) and
  // chance questions (N) until the screen ends in the step's text.
  bool Run(const Step& step) {
    const std::size_t start = raw_.size();
    std::size_t mark = start;
    if (!step.send.empty()) line_.Send(step.send);
    auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      Read(50);
      std::string screen = stress::PlainText(std::string_view(raw_).substr(mark));
      std::string_view tail = stress::TrimmedTail(screen);
      if (stress::EndsWith(tail, step.until) &&
          (step.context.empty() ||
           stress::PlainText(std::string_view(raw_).substr(start)).find(step.context) != std::string::npos)) {
        return true;
      }
      const char* answer = nullptr;
      if (stress::EndsWith(tail, "Press C") || stress::EndsWith(tail, "Press {C} to {C}ontinue.")) answer = "C";
      if (stress::EndsWith(tail, "[Y/N]")) answer = "N";
      if (answer) {
        mark = raw_.size();
        line_.Send(answer);
      }
    }
    ADD_FAILURE() << "never came to \"" << step.until << "\"; the screen ends:\n"
                  << stress::PlainText(raw_.substr(raw_.size() > 800 ? raw_.size() - 800 : 0));
    return false;
  }

  // Waits until the caller's screen shows `text`.
  bool Shows(const std::string& text) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
      Read(50);
      if (stress::PlainText(raw_).find(text) != std::string::npos) return true;
    }
    return false;
  }

  ConsolePty& console() { return console_; }

  // Hangs up and waits for the end: seconds taken, or a negative number
  // when the program was still running after the bound.
  double HangUpAndWait(int& status) {
    auto start = Clock::now();
    line_.HangUp();
    while (Clock::now() - start < std::chrono::duration<double>(kEndBoundSeconds)) {
      console_.Drain();
      pid_t got = ::waitpid(line_.pid(), &status, WNOHANG);
      if (got == line_.pid()) {
        reaped_ = true;
        line_.Release();
        return std::chrono::duration<double>(Clock::now() - start).count();
      }
      ::usleep(2000);
    }
    return -1;
  }

  bool started() const { return started_; }

 private:
  void Read(int ms) {
    struct pollfd p = {line_.masterFd(), POLLIN, 0};
    ::poll(&p, 1, ms);
    line_.Drain(raw_);
    console_.Drain();
  }

  GameDir& dir_;
  ConsolePty console_;
  stress::CallerLine line_;
  std::string raw_;
  bool started_ = false;
  bool reaped_ = false;
};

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
  Visit visit(dir, c.sysopChat);
  ASSERT_TRUE(visit.started());
  bool reached = true;
  for (const Step& step : c.steps) reached = reached && visit.Run(step);
  ASSERT_TRUE(reached);
  if (c.sysopChat) {
    visit.console().Alt('c');
    ASSERT_TRUE(visit.Shows("this is the Sysop.")) << "no chat";
  }
  if (c.heldFile) {
    EXPECT_FALSE(Lockable(dir, c.heldFile)) << c.heldFile << " is not held during the wait";
  }
  std::map<std::string, std::string> before = DataFiles(dir);

  int status = 0;
  double seconds = visit.HangUpAndWait(status);
  ASSERT_GE(seconds, 0) << "still running " << kEndBoundSeconds << " s after the hang-up";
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
