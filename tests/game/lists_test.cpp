// Long lists on a line that counts: the player list, the team listing and
// the Hall of Fame go out in blocks of a few kilobytes with one look at the
// line per block, and a caller who hangs up in the middle stops the walk
// through the file at the next block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/console.h"
#include "door/door.h"
#include "door/line.h"
#include "game/commands.h"
#include "game/visit.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/records.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_random.h"
#include "tests/game/messages_visit_run.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

struct Ended {
  int status;
};

// What the door sent, one entry a write, and how often it looked whether
// the caller is still there. The caller can hang up after a given number of
// writes, with or without typed bytes still waiting to be read.
class CountingLine : public door::Line {
 public:
  CountingLine() {
    if (::pipe(quiet_) != 0) quiet_[0] = quiet_[1] = -1;
  }
  ~CountingLine() override {
    ::close(quiet_[0]);
    ::close(quiet_[1]);
  }
  int InputFd() const override { return gone_ ? -1 : quiet_[0]; }  // never readable
  bool CharWaiting() override { return !typed_.empty(); }
  int ReadChar() override {
    if (typed_.empty()) return -1;
    int c = static_cast<unsigned char>(typed_.front());
    typed_.pop_front();
    return c;
  }
  void Send(std::string_view bytes) override {
    if (!gone_) pending_ += bytes;
  }
  void Flush() override {
    if (pending_.empty()) return;
    writes.push_back(pending_);
    pending_.clear();
    if (hangUpAfterWrites > 0 && writes.size() >= hangUpAfterWrites) gone_ = true;
  }
  bool CarrierLost() override {
    ++looks;
    return gone_ && typed_.empty();
  }
  bool OutputGone() override { return gone_; }
  void SetDtr(bool) override {}
  void FlushInput() override { typed_.clear(); }
  void Close() override { Flush(); }
  void SetClock(door::Clock&) override {}

  void Type(const std::string& keys) { typed_.insert(typed_.end(), keys.begin(), keys.end()); }
  std::string Sent() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }

  std::vector<std::string> writes;
  std::size_t looks = 0;
  std::size_t hangUpAfterWrites = 0;  // 0: never

 private:
  std::string pending_;
  std::deque<char> typed_;
  bool gone_ = false;
  int quiet_[2];
};

// Counts the reads of data files, through the one seam they all pass.
std::size_t g_reads = 0;
ssize_t CountedPread(int fd, void* buffer, std::size_t count, off_t offset) {
  ++g_reads;
  return gamefiles::RealFileCalls().pread(fd, buffer, count, offset);
}

// A door on a counting line, in a game directory, for one list.
struct ListRig {
  explicit ListRig(const GameDir& dir) {
    if (getcwd(home_, sizeof home_) == nullptr) home_[0] = '\0';
    if (chdir(dir.path().c_str()) != 0) ADD_FAILURE() << "chdir";
    clock.fastForwardWhenIdle = true;
    door::DoorIo io;
    auto owned = std::make_unique<CountingLine>();
    line = owned.get();
    io.line = std::move(owned);
    io.clock = &clock;
    io.endProcess = [](int status) { throw Ended{status}; };
    door = std::make_unique<door::Door>(VisitOptions::RemoteAnsiCaller(), std::move(io));
    line->writes.clear();
    line->looks = 0;
  }
  ~ListRig() {
    gamefiles::FileCalls().pread = gamefiles::RealFileCalls().pread;
    if (chdir(home_) != 0) ADD_FAILURE() << "chdir back";
  }

  // Runs the list; true when the visit ended inside it.
  bool Run(const std::function<void(game::Visit&)>& list) {
    SequenceRandom random({0.0});
    game::Visit v(*door, random, game::GameOptions{});
    v.record = MakePlayer(door->CallerName(), 10, 5);
    g_reads = 0;
    gamefiles::FileCalls().pread = CountedPread;
    try {
      list(v);
    } catch (const Ended&) {
      return true;
    }
    return false;
  }

  FakeClock clock;
  CountingLine* line = nullptr;
  std::unique_ptr<door::Door> door;

 private:
  char home_[4096];
};

std::string Name(std::size_t i) { return "Player Number " + std::to_string(i); }

void WritePlayers(GameDir& dir, std::size_t count) {
  std::string file;
  std::array<std::uint8_t, gamefiles::PlayerRecord::kSize> bytes{};
  for (std::size_t i = 1; i <= count; ++i) {
    MakePlayer(Name(i), 10, 5).Encode(bytes);
    file.append(bytes.begin(), bytes.end());
  }
  dir.Write("players.dat", file);
}

void WriteTeams(GameDir& dir, std::size_t count) {
  std::string file;
  std::array<std::uint8_t, gamefiles::TeamRecord::kSize> bytes{};
  for (std::size_t i = 1; i <= count; ++i) {
    gamefiles::TeamRecord team;
    team.TeamName = "Team " + std::to_string(i);
    team.TeamPassword = "secret";
    team.TeamId = static_cast<int16_t>(i);
    team.Members = {Name(i), "OPEN", "OPEN", "OPEN", "OPEN"};
    team.Encode(bytes);
    file.append(bytes.begin(), bytes.end());
  }
  dir.Write("TEAMS.DAT", file);
}

void WriteFame(GameDir& dir, std::size_t count) {
  std::string file;
  for (std::size_t i = 1; i <= count; ++i) file += Name(i) + " 12-20-2026 12:00:00 in 5 days.\r\n";
  dir.Write("fame.dat", file);
}

struct ListCase {
  const char* what;
  std::function<void(GameDir&)> fill;
  std::function<void(game::Visit&)> list;
  std::string keys;       // typed before the list (answers to its prompts)
  std::string firstLine;  // the first listed line and the last one, as sent
  std::string lastLine;
};

std::vector<ListCase> Lists() {
  const door::ColourCodes& c = AnsiCodes();
  constexpr std::size_t kPlayers = 3000, kTeams = 3000, kWinners = 3000;
  std::string namePad(30 - Name(kPlayers).size(), ' ');
  return {
      {"player list", [](GameDir& d) { WritePlayers(d, kPlayers); }, game::ListOtherPlayers, "C",
       c.yellow + Name(1) + std::string(30 - Name(1).size(), ' ') + "\r\n",
       c.yellow + Name(kPlayers) + namePad + "\r\n"},
      {"team listing", [](GameDir& d) { WriteTeams(d, kTeams); }, game::TeamMenu, "TCQ",
       c.yellow + "Team 1\r\n" + c.green + Name(1) + c.yellow + "/" + c.green + "OPEN",
       c.yellow + "Team " + std::to_string(kTeams) + "\r\n"},
      {"Hall of Fame", [](GameDir& d) { WriteFame(d, kWinners); }, game::ShowHallOfFame, "C",
       c.yellow + Name(1) + " 12-20-2026", c.yellow + Name(kWinners) + " 12-20-2026"},
  };
}

TEST(ListOutput, GoesOutInBlocksWithOneLookAtTheLineEach) {
  for (const ListCase& list : Lists()) {
    SCOPED_TRACE(list.what);
    GameDir dir;
    list.fill(dir);
    ListRig rig(dir);
    rig.line->Type(list.keys);
    ASSERT_FALSE(rig.Run(list.list));
    const std::string sent = rig.line->Sent();
    // Every line is there, in order.
    const std::size_t first = sent.find(list.firstLine);
    ASSERT_NE(first, std::string::npos);
    const std::size_t last = sent.find(list.lastLine, first);
    ASSERT_NE(last, std::string::npos);
    // Blocks of about 4 kB: no write per line, none of the whole list at
    // once. (The prompts and menus around a list go out as they always did.)
    const std::size_t blocks = (last - first) / 4096;
    ASSERT_GT(blocks, 10u);
    std::size_t listWrites = 0, largest = 0, at = 0;
    for (const std::string& w : rig.line->writes) {
      if (at + w.size() > first && at <= last) {
        ++listWrites;
        largest = std::max(largest, w.size());
      }
      at += w.size();
    }
    EXPECT_LE(listWrites, blocks + 2);
    EXPECT_LE(largest, 4096u + 300u);
    // A look at the caller for each block, not for each line.
    EXPECT_GE(rig.line->looks, blocks - 1);
    EXPECT_LE(rig.line->looks, 2 * blocks + 30);
  }
}

TEST(ListOutput, AHangUpInTheMiddleEndsTheVisitAndStopsTheWalk) {
  struct Case {
    const char* what;
    std::string typedAhead;  // still unread when the caller goes
  } cases[] = {
      {"nothing typed", ""},
      {"keys typed ahead wait unread", "xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir dir;
    WritePlayers(dir, 20000);  // 78 passes of 256 records
    ListRig rig(dir);
    rig.line->Type(c.typedAhead);
    rig.line->hangUpAfterWrites = 3;
    EXPECT_TRUE(rig.Run(game::ListOtherPlayers));
    // A block or two after the hang-up at most, and the file left unread.
    EXPECT_LE(rig.line->writes.size(), 5u);
    EXPECT_LE(g_reads, 4u);
  }
}

}  // namespace
}  // namespace sleuther_test
