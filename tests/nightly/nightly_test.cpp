/*
 * Runs the nightly job in small game directories made on the spot and checks its exit code, its
 * two output streams and the bytes left on disk. A test creates a WorkDir, fills it with
 * PutMystery, overwrites the files it cares about and then usually calls RunOnce, which turns
 * Options into a nightly::Environment and returns a RunResult. File names are relative, so the
 * helpers need a live WorkDir. Time, random draws, waiting and the restart program come in through
 * the environment, which makes results exact. Tests of runs that stop early compare Files() from
 * before and after.
 */
#include "nightly/nightly.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/records.h"
#include "tests/gamefiles/work_dir.h"
#include "tests/support/fake_random.h"

namespace {

using gamefiles::MessageRecord;
using sleuther_test::SequenceRandom;
using sleuther_test::WorkDir;

// Holds time at one moment, so dates in the output can be compared as fixed text. Poll returns 0
// at once, which is what poll reports on a timeout, so no descriptor ever looks ready.
class StillClock : public door::Clock {
 public:
  door::LocalTime now{2026, 12, 21, 3, 0, 7, 0};
  door::LocalTime Now() override { return now; }
  int Poll(struct pollfd*, std::size_t, int) override { return 0; }
};

// Compared byte for byte, and used alone where a run must stop before its first step line.
const char* kBanner =
    "Sleuther Nightly Cycle Program.\n"
    "NIGHTLY.EXE Version 4.01.\n"
    "Must be run once per day to insure Sleuther runs properly.\n"
    "\n"
    "* WORKING * Please stand by.........\n";
// Ends the output of a completed run, so its absence shows that a run stopped early.
const char* kClosing = "Sleuther Maintenance has succsessfully run!\n";

// One nightly run in the working directory, with everything it says.
struct RunResult {
  int exit = 0;
  std::string out, err;
  // Counts calls to the replaced restart program; 1 means the House Detective won.
  int restarts = 0;
};

struct Options {
  // Fed to SequenceRandom in place of chance. A test that needs a certain draw builds the value
  // with SequenceRandom::For.
  std::vector<double> fractions{0.0};
  bool clearScreen = false;
  // What the replaced restart reports back, so a failing restart can be tested without a second
  // program.
  gamefiles::Status restartResult = gamefiles::Status::Ok();
  std::function<void(int)> sleep = [](int) {};  // never a real wait
  // Most tests run several nights on the one still date; the once-a-day
  // guard has tests of its own.
  bool force = true;
  door::LocalTime now{2026, 12, 21, 3, 0, 7, 0};
  std::string bulletinsDir;
};

// The streams, clock and random source are locals that the run works on, so the environment must
// not be kept past this call. The text is taken out of the streams only after RunNightly returns.
RunResult RunOnce(const Options& options = {}) {
  std::ostringstream out, err;
  StillClock clock;
  clock.now = options.now;
  SequenceRandom random(options.fractions);
  RunResult run;
  nightly::Environment env{out, err, clock, random};
  env.force = options.force;
  env.bulletinsDir = options.bulletinsDir;
  env.clearScreen = options.clearScreen;
  env.wait.sleep = options.sleep;
  // Counts the call even when restartResult is a failure, since the result is handed back last.
  env.runRestart = [&] {
    ++run.restarts;
    WorkDir::Put("count.dat", " 1\r\n");  // what a new mystery brings
    return options.restartResult;
  };
  run.exit = nightly::RunNightly(env);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Builds one record in its stored form, so tests can join several with + into a whole message
// file. The fixed text and sender let MessagesAgeOverFourRuns check that aging leaves them alone.
std::string Message(int16_t days, const std::string& recipient) {
  MessageRecord m;
  m.DaysOnSystem = days;
  m.Recipient = recipient;
  m.TextLine1 = "Meet me in the Library.";
  m.TextLine2 = "";
  m.TextLine3 = "";
  m.Sender = "Jane Doe";
  std::array<std::uint8_t, MessageRecord::kSize> bytes{};
  m.Encode(bytes);
  return std::string(bytes.begin(), bytes.end());
}

// Records are numbered from 1, as in the deletion lines: record 3 starts at byte 2 * kSize. The
// length is not checked here, so the caller must be sure that the file holds n whole records.
MessageRecord StoredMessage(const std::string& file, std::size_t n) {
  return MessageRecord::Decode(std::span<const std::uint8_t, MessageRecord::kSize>(
      reinterpret_cast<const std::uint8_t*>(file.data() + (n - 1) * MessageRecord::kSize),
      MessageRecord::kSize));
}

// A game directory in which the House Detective never hits.
void PutMystery() {
  // The counter starts at 5, so one ordinary run leaves 6.
  WorkDir::Put("count.dat", " 5\r\n");
  // The solution names a weapon and a suspect that are in neither list below, and those lists have
  // only a first line, which is not drawn. A test that wants a win must replace both lists.
  WorkDir::Put("accuse.dat", "Screwdriver\r\nDennis Dell\r\nKitchen\r\n");
  WorkDir::Put("weapon.dat", "BFH\r\n");
  WorkDir::Put("suspect.dat", "Diane Dec\r\n");
  // Tests that overwrite the messages use this same spelling; on a case-sensitive file system a
  // second spelling would make a second message file.
  WorkDir::Put("MESSAGES.DAT", "");
  WorkDir::Put("fame.dat", "Jane Doe 12-19-2026 21:04:11 in 6 days.\r\n");
  WorkDir::Put("lastwin.dat", "Jane Doe won\r\n");
}

// Ten lines behind the first one; `hit` is the one position holding `answer`.
std::string DetectiveList(const std::string& answer, int hit, const std::string& other) {
  // With hit = 4 the answer stands at position 4 and `other` everywhere else. A hit of -1 matches
  // no position, so the list is `other` throughout; the winning tests pass the answer as `other`
  // to make any draw a hit.
  std::string text;
  for (int position = 0; position <= 12; ++position) {
    text += (position == hit ? answer : other) + "\r\n";
  }
  return text;
}

// The number at the start of the first line goes up by one and the file is rewritten as a single
// CR LF line. Text without a number counts as 0 and gives 1, while "7 days" gives 8. Positive
// results get a leading space; a negative one has its minus sign there, so -3 becomes "-2".
TEST(Nightly, DayCounter) {
  struct Case {
    std::string before, after;
  } cases[] = {
      {" 5\r\n", " 6\r\n"},   {"5\r\n", " 6\r\n"},    {" 10", " 11\r\n"},
      {"abc\r\n", " 1\r\n"},  {"\r\n", " 1\r\n"},     {" 0\r\n", " 1\r\n"},
      {"-3\r\n", "-2\r\n"},   {"7 days\r\n", " 8\r\n"}, {" 5\r\n 9\r\n", " 6\r\n"},
  };
  for (const Case& c : cases) {
    WorkDir dir;
    PutMystery();
    WorkDir::Put("count.dat", c.before);
    RunResult run = RunOnce();
    EXPECT_EQ(run.exit, 0) << c.before;
    EXPECT_EQ(WorkDir::Get("count.dat"), c.after) << '"' << c.before << '"';
  }
}

// With no note to delete and no win, the step lines follow one another directly, and the two files
// that record winners keep their bytes.
TEST(Nightly, QuietRunPrintsTheSixSteps) {
  WorkDir dir;
  PutMystery();
  RunResult run = RunOnce();
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "Checking for Idle Players!\n"
                         "Cleaning up message files.\n"
                         "House Detective takes his turn\n" +
                         kClosing);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.restarts, 0);
  EXPECT_EQ(WorkDir::Get("fame.dat"), "Jane Doe 12-19-2026 21:04:11 in 6 days.\r\n");
  EXPECT_EQ(WorkDir::Get("lastwin.dat"), "Jane Doe won\r\n");
}

TEST(Nightly, ClearsTheScreenOnlyWhenAsked) {
  WorkDir dir;
  PutMystery();
  Options options;
  options.clearScreen = true;
  RunResult run = RunOnce(options);
  // Starting rfind at 0 allows a match only at the beginning, so this is a starts-with test; later
  // tests use the same form.
  EXPECT_EQ(run.out.rfind("\x1b[2J\x1b[H", 0), 0u);
  // The escape sequence is 7 bytes, 4 to clear and 3 to move the cursor home, so the banner begins
  // at index 7. Its first line is 31 characters long.
  EXPECT_EQ(run.out.substr(7, 31), "Sleuther Nightly Cycle Program.");
  EXPECT_EQ(RunOnce().out.rfind(kBanner, 0), 0u);
}

// Each record's DaysOnSystem over four runs, and the deletion lines.
TEST(Nightly, MessagesAgeOverFourRuns) {
  WorkDir dir;
  PutMystery();
  const std::string free = gamefiles::kFreeMarker;
  // The records cover counts that age (1 to 3), the one that gets deleted (4), a 0 with a name
  // still in it, and two values outside that range (7 and -1), which stay put.
  WorkDir::Put("MESSAGES.DAT", Message(1, "All") + Message(2, "Bob") + Message(3, "Jane Doe") +
                                   Message(4, "Ann") + Message(0, "Bob") + Message(7, "Odd") +
                                   Message(-1, "Negative") + Message(1, "Late"));
  struct Expected {
    // In the first run record 4 goes from 4 to 0 and is reported. Record 5 is at 0 already: its
    // recipient becomes the free marker, yet no deletion line is printed for it.
    std::array<int16_t, 8> days;
    std::string deletions;
  } runs[] = {
      {{2, 3, 4, 0, 0, 7, -1, 2}, "Deleting Message number 4  Over Four days old...\n"},
      {{3, 4, 0, 0, 0, 7, -1, 3}, "Deleting Message number 3  Over Four days old...\n"},
      {{4, 0, 0, 0, 0, 7, -1, 4}, "Deleting Message number 2  Over Four days old...\n"},
      {{0, 0, 0, 0, 0, 7, -1, 0},
       "Deleting Message number 1  Over Four days old...\n"
       "Deleting Message number 8  Over Four days old...\n"},
  };
  const char* recipients[] = {"All", "Bob", "Jane Doe", "Ann", "Bob", "Odd", "Negative", "Late"};
  // All four runs share one directory, so the file written by one is the input of the next: record
  // 1 goes 1, 2, 3, 4, 0.
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE("run " + std::to_string(r + 1));
    RunResult run = RunOnce();
    EXPECT_EQ(run.out, std::string(kBanner) + "Checking for Idle Players!\n" +
                           "Cleaning up message files.\n" + runs[r].deletions +
                           "House Detective takes his turn\n" + kClosing);
    std::string file = WorkDir::Get("MESSAGES.DAT");
    // A deleted note keeps its slot. If the file shrank, the record numbers of later runs would
    // shift and StoredMessage could read past the end.
    ASSERT_EQ(file.size(), 8 * MessageRecord::kSize);
    for (std::size_t n = 1; n <= 8; ++n) {
      MessageRecord m = StoredMessage(file, n);
      EXPECT_EQ(m.DaysOnSystem, runs[r].days[n - 1]) << "record " << n;
      if (m.DaysOnSystem == 0) {
        // Compared without trimming, because the marker fills the whole field.
        EXPECT_EQ(m.Recipient, free) << "record " << n;
      } else {
        EXPECT_EQ(gamefiles::Trimmed(m.Recipient), recipients[n - 1]) << "record " << n;
      }
      EXPECT_EQ(gamefiles::Trimmed(m.TextLine1), "Meet me in the Library.") << "text is kept";
      EXPECT_EQ(gamefiles::Trimmed(m.Sender), "Jane Doe");
    }
  }
  // The starting 5 plus one for each of the four runs.
  EXPECT_EQ(WorkDir::Get("count.dat"), " 9\r\n");
}

TEST(Nightly, FreeRecordsStayAsTheyAre) {
  WorkDir dir;
  PutMystery();
  // These records already hold a count of 0 and the marker, so aging has nothing to change and
  // nothing to report.
  std::string free = Message(0, gamefiles::kFreeMarker) + Message(0, gamefiles::kFreeMarker);
  WorkDir::Put("MESSAGES.DAT", free);
  RunResult run = RunOnce();
  EXPECT_EQ(run.out.find("Deleting"), std::string::npos);
  EXPECT_EQ(WorkDir::Get("MESSAGES.DAT"), free);
}

// Aging touches the day count (a 16-bit number) and, for a note that goes,
// the recipient; every other byte of a record stays as it was, whatever it
// holds (NULs, bytes past 127, a garbled day count).
TEST(Nightly, AgingChangesOnlyTheDayCountAndTheRecipient) {
  struct Case {
    std::uint8_t low, high;  // the stored day count, low byte first
    std::uint8_t newLow, newHigh;
    bool freed;
  } cases[] = {
      {1, 0, 2, 0, false},         {3, 0, 4, 0, false},       {4, 0, 0, 0, true},
      {0, 0, 0, 0, true},          {4, 1, 4, 1, false},        // 260, not 4
      {0xFF, 0xFF, 0xFF, 0xFF, false},                         // -1
      {7, 0, 7, 0, false},
  };
  WorkDir dir;
  PutMystery();
  std::string file;
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    std::string record(MessageRecord::kSize, '\0');
    // Fills the bytes from 2 up with a pattern that differs per record and passes 127: in the
    // first record byte 2 is 14 and byte 20 is 140. A byte that was moved or converted as text
    // would show.
    for (std::size_t i = 2; i < record.size(); ++i) record[i] = static_cast<char>((i * 7 + n) % 256);
    record[0] = static_cast<char>(cases[n].low);
    record[1] = static_cast<char>(cases[n].high);
    file += record;
  }
  WorkDir::Put("MESSAGES.DAT", file);
  EXPECT_EQ(RunOnce().exit, 0);
  std::string aged = WorkDir::Get("MESSAGES.DAT");
  ASSERT_EQ(aged.size(), file.size());
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE("record " + std::to_string(n + 1));
    std::string expected = file.substr(n * MessageRecord::kSize, MessageRecord::kSize);
    expected[0] = static_cast<char>(cases[n].newLow);
    expected[1] = static_cast<char>(cases[n].newHigh);
    // The recipient takes 30 bytes from offset 2, right behind the day count. The marker must be
    // 30 characters too, or the expected record would change its length.
    if (cases[n].freed) expected.replace(2, 30, gamefiles::kFreeMarker);
    EXPECT_EQ(aged.substr(n * MessageRecord::kSize, MessageRecord::kSize), expected);
  }
}

TEST(Nightly, MessageFileCreatedWhenMissingAndTornTailKept) {
  WorkDir dir;
  PutMystery();
  ::unlink("MESSAGES.DAT");
  // No message file exists at this point. The run makes an empty one under the lower-case name and
  // does not treat its absence as an error.
  EXPECT_EQ(RunOnce().exit, 0);
  EXPECT_EQ(WorkDir::Get("messages.dat"), "");

  // One whole record plus 4 loose bytes: the record is aged and freed, and the bytes behind it are
  // carried over.
  WorkDir::Put("messages.dat", Message(4, "Ann") + "torn");
  EXPECT_EQ(RunOnce().exit, 0);
  std::string file = WorkDir::Get("messages.dat");
  ASSERT_EQ(file.size(), MessageRecord::kSize + 4);
  EXPECT_TRUE(StoredMessage(file, 1).IsFree());
  EXPECT_EQ(file.substr(MessageRecord::kSize), "torn");
}

// Draw k reads position k of a list (the first line is position 0 and is
// never drawn); positions past 11 do not exist.
TEST(Nightly, DetectiveDrawsTheLineAfterLineK) {
  // Draw 1 with the hit at 0 shows that the first line is skipped. Draw 3 against 4, and draw 10
  // against 9 and 11, would catch a reader that is one line off in either direction.
  struct Case {
    int draw, hitPosition;
    bool wins;
  } cases[] = {
      {1, 1, true}, {10, 10, true}, {4, 4, true}, {1, 0, false},
      {3, 4, false}, {10, 11, false}, {10, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("draw " + std::to_string(c.draw) + " hit at " + std::to_string(c.hitPosition));
    WorkDir dir;
    PutMystery();
    WorkDir::Put("weapon.dat", DetectiveList("Screwdriver", c.hitPosition, "BFH"));
    WorkDir::Put("suspect.dat", DetectiveList("Dennis Dell", c.hitPosition, "Diane Dec"));
    Options options;
    // The answer stands at the same position in both lists, so one fraction can serve for the
    // weapon and the suspect.
    options.fractions = {SequenceRandom::For(c.draw, 10)};
    RunResult run = RunOnce(options);
    EXPECT_EQ(run.restarts, c.wins ? 1 : 0);
  }
}

TEST(Nightly, ShortListsGiveEmptyEntriesThatNeverMatch) {
  WorkDir dir;
  PutMystery();
  // Both lists end at position 1 while the draw asks for position 5, so both entries come back
  // empty. The first two lines of accuse.dat are blank as well, and a plain comparison would call
  // that a match.
  WorkDir::Put("weapon.dat", "Screwdriver\r\nScrewdriver\r\n");
  WorkDir::Put("suspect.dat", "Dennis Dell\r\nDennis Dell\r\n");
  WorkDir::Put("accuse.dat", "\r\n\r\nKitchen\r\n");  // even an empty solution is no hit
  Options options;
  options.fractions = {SequenceRandom::For(5, 10)};
  RunResult run = RunOnce(options);
  EXPECT_EQ(run.restarts, 0);
  EXPECT_EQ(run.exit, 0);
}

TEST(Nightly, HouseDetectiveWins) {
  WorkDir dir;
  PutMystery();
  // The answer fills both lists, so the win does not depend on which lines the two fractions pick.
  WorkDir::Put("weapon.dat", DetectiveList("Screwdriver", -1, "Screwdriver"));
  WorkDir::Put("suspect.dat", DetectiveList("Dennis Dell", -1, "Dennis Dell"));
  Options options;
  options.fractions = {0.0, 0.99};
  RunResult run = RunOnce(options);
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "Checking for Idle Players!\n"
                         "Cleaning up message files.\n"
                         "House Detective takes his turn\n"
                         "\n"
                         "House Detective Wins Again!!!!\n"
                         "\n"
                         "Will restart a new game of Sleuther!\n"
                         "\n" +
                         kClosing);
  EXPECT_EQ(run.restarts, 1);
  // The new winner goes after the lines already there, whereas lastwin.dat is replaced.
  EXPECT_EQ(WorkDir::Get("fame.dat"),
            "Jane Doe 12-19-2026 21:04:11 in 6 days.\r\n"
            "House Detective 12-21-2026 03:00:07\r\n");
  // Five days, not six: the line uses the count as it stood before this run added its own day.
  EXPECT_EQ(WorkDir::Get("lastwin.dat"),
            " The House Detective won the last game on 12-21-2026 at 03:00:07 in 5 days.\r\n");
  // The replaced restart wrote this value. Finding it here means that the run stored its own count
  // earlier and did not write the file again afterwards.
  EXPECT_EQ(WorkDir::Get("count.dat"), " 1\r\n") << "the new mystery's day";
}

TEST(Nightly, WritesBulletinsWhenAsked) {
  WorkDir dir;
  PutMystery();
  ::mkdir("bulletins", 0755);
  std::ostringstream out, err;
  StillClock clock;
  // runRestart stays unset in this environment; PutMystery's lists cannot produce a win, so no
  // restart is asked for.
  SequenceRandom random({0.0});
  nightly::Environment env{out, err, clock, random};
  env.bulletinsDir = "bulletins";
  ASSERT_EQ(nightly::RunNightly(env), 0);
  EXPECT_NE(WorkDir::Get("bulletins/hall-of-fame.txt").find("Jane Doe 12-19-2026"), std::string::npos);
  EXPECT_TRUE(WorkDir::Exists("bulletins/hall-of-fame.ans"));
  EXPECT_TRUE(WorkDir::Exists("bulletins/hall-of-fame.json"));
}

// Every file of the game directory, by name.
std::map<std::string, std::string> Files() {
  // Covers regular files directly in the directory, dot files included. Subdirectories are
  // skipped, so bulletins inside one take no part in a before-and-after comparison.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file()) continue;
    files[name] = WorkDir::Get(name);
  }
  return files;
}

// A run that cannot finish changes nothing at all: the next run does the
// day's work once.
TEST(Nightly, AFailureChangesNothing) {
  struct Case {
    const char* what;
    std::string file;  // removed, or emptied when `empty`
    bool empty;
    // Pins where the run stops: a bad count.dat ends it before the message step is announced, the
    // other three files only after the House Detective's turn is.
    const char* lastLine;  // the last line printed before the stop
  } cases[] = {
      {"missing count.dat", "count.dat", false, "Checking for Idle Players!\n"},
      {"empty count.dat", "count.dat", true, "Checking for Idle Players!\n"},
      {"missing accuse.dat", "accuse.dat", false, "House Detective takes his turn\n"},
      {"short accuse.dat", "accuse.dat", true, "House Detective takes his turn\n"},
      {"missing suspect.dat", "suspect.dat", false, "House Detective takes his turn\n"},
      {"missing weapon.dat", "weapon.dat", false, "House Detective takes his turn\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    PutMystery();
    // Record 1 is due for deletion, so a run that announced it before being sure of finishing
    // would show a "Deleting" line.
    WorkDir::Put("MESSAGES.DAT", Message(4, "Ann") + Message(1, "All"));
    if (c.empty) {
      WorkDir::Put(c.file, "");
    } else {
      ::unlink(c.file.c_str());
    }
    // This run fails as well, but it leaves the lock file behind, which would otherwise be a
    // difference between the two snapshots below.
    RunOnce();  // the lock file is made once
    WorkDir::Put("MESSAGES.DAT", Message(4, "Ann") + Message(1, "All"));
    const auto before = Files();
    RunResult run = RunOnce();
    EXPECT_NE(run.exit, 0);
    EXPECT_EQ(run.err.rfind("sleuther-nightly: " + c.file + ": ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line";
    // The same text with an empty reason sets the lower limit, so something must follow the second
    // colon.
    EXPECT_GT(run.err.size(), ("sleuther-nightly: " + c.file + ": \n").size()) << "with a reason";
    // Both sizes are unsigned, so with shorter output the subtraction below would wrap around.
    ASSERT_GE(run.out.size(), std::string(c.lastLine).size());
    EXPECT_EQ(run.out.substr(run.out.size() - std::string(c.lastLine).size()), c.lastLine);
    EXPECT_EQ(run.out.find("Deleting"), std::string::npos) << "no deletion that did not happen";
    EXPECT_EQ(Files(), before);
  }
}

// Another node holding a file: nightly waits (through the injected sleep)
// about 30 s, as restart does. A hold of 5 s is waited out; one of 60 s
// stops the run with every file as it was, and a run after it does the
// day's work exactly once.
TEST(Nightly, WaitsOutAHeldFileOrChangesNothing) {
  // lastwin.dat is held too, although a night without a win leaves it as it is: the run must get
  // hold of it before it starts work.
  for (const char* name : {"MESSAGES.DAT", "count.dat", "lastwin.dat"}) {
    for (int holdMs : {5000, 60000}) {
      SCOPED_TRACE(std::string(name) + " held for " + std::to_string(holdMs) + " ms");
      WorkDir dir;
      PutMystery();
      WorkDir::Put("MESSAGES.DAT", Message(1, "All"));
      RunOnce();  // day 6, the note one day older
      const auto before = Files();
      auto holder = std::make_unique<gamefiles::LockedFile>();
      // Reading stays possible during the hold; Files() reads this same file below before the
      // holder lets go.
      ASSERT_TRUE(gamefiles::LockedFile::Open(name, gamefiles::Sharing::SharedRead, false, *holder).ok());
      int slept = 0;
      Options options;
      // The requested waits are added up as the elapsed time. Dropping the holder inside the sleep
      // frees the file between two tries.
      options.sleep = [&](int ms) {
        slept += ms;
        if (slept >= holdMs) holder.reset();
      };
      RunResult run = RunOnce(options);
      if (holdMs < 30000) {
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(slept, holdMs);
        EXPECT_EQ(WorkDir::Get("count.dat"), " 7\r\n");
        EXPECT_EQ(StoredMessage(WorkDir::Get("MESSAGES.DAT"), 1).DaysOnSystem, 3);
        continue;
      }
      EXPECT_NE(run.exit, 0);
      // The run gives up at 30000, so the sleep never reaches the 60000 at which it would drop the
      // holder.
      EXPECT_EQ(slept, 30000);
      EXPECT_EQ(run.err, "sleuther-nightly: " + std::string(name) + ": locked by another node\n");
      // Only the banner is out, so the files are claimed before the first step is announced.
      EXPECT_EQ(run.out, kBanner);
      EXPECT_EQ(Files(), before);
      holder.reset();
      EXPECT_EQ(RunOnce().exit, 0);
      // 5, then 6 from the first run, then 7: the run that gave up added nothing.
      EXPECT_EQ(WorkDir::Get("count.dat"), " 7\r\n");
      EXPECT_EQ(StoredMessage(WorkDir::Get("MESSAGES.DAT"), 1).DaysOnSystem, 3);
    }
  }
}

// The old mystery stays in play; the sysop hears of it and the run ends as usual.
TEST(Nightly, FailedRestartIsReportedAndTheRunCompletes) {
  WorkDir dir;
  PutMystery();
  WorkDir::Put("weapon.dat", DetectiveList("Screwdriver", -1, "Screwdriver"));
  WorkDir::Put("suspect.dat", DetectiveList("Dennis Dell", -1, "Dennis Dell"));
  Options options;
  options.restartResult = gamefiles::Status::Failed("restart", "program not found");
  RunResult run = RunOnce(options);
  EXPECT_EQ(run.exit, 0);
  // The status's two texts go into a warning, and the exit code stays 0.
  EXPECT_EQ(run.err, "sleuther-nightly: warning: restart: program not found\n");
  EXPECT_NE(run.out.find(kClosing), std::string::npos);
  // The win is on record even though no new mystery followed it.
  EXPECT_NE(WorkDir::Get("fame.dat").find("House Detective 12-21-2026 03:00:07"), std::string::npos);
}

// One day, one run: the date of the run is committed with its work, and a
// second run on that date says so in one line, exits 3 and changes
// nothing; --force runs it anyway, and the next date runs as usual.
TEST(Nightly, OnceADay) {
  WorkDir dir;
  PutMystery();
  WorkDir::Put("MESSAGES.DAT", Message(1, "All"));
  Options once;
  once.force = false;
  ASSERT_EQ(RunOnce(once).exit, 0);
  EXPECT_EQ(WorkDir::Get(".sleuther.nightly"), "2026-12-21\n");
  EXPECT_EQ(WorkDir::Get("count.dat"), " 6\r\n");

  const auto before = Files();
  Options later = once;
  later.now.hour = 23;  // the same calendar date
  RunResult again = RunOnce(later);
  EXPECT_EQ(again.exit, nightly::kAlreadyRunToday);
  EXPECT_EQ(again.err, "sleuther-nightly: already run today (2026-12-21); --force runs it again\n");
  // Not even the banner appears, so the date is checked before anything is printed.
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(Files(), before);

  // The refused run left the count at 6, so this one makes 7 and tomorrow's makes 8. The note ages
  // with the same three completed runs: 1, 2, 3, 4.
  Options forced = later;
  forced.force = true;
  EXPECT_EQ(RunOnce(forced).exit, 0);
  EXPECT_EQ(WorkDir::Get("count.dat"), " 7\r\n");

  Options tomorrow = once;
  // One second past midnight, about an hour after the forced run: the calendar date decides, not
  // the hours between.
  tomorrow.now = {2026, 12, 22, 0, 0, 1, 0};
  EXPECT_EQ(RunOnce(tomorrow).exit, 0);
  EXPECT_EQ(WorkDir::Get("count.dat"), " 8\r\n");
  EXPECT_EQ(WorkDir::Get(".sleuther.nightly"), "2026-12-22\n");
  EXPECT_EQ(StoredMessage(WorkDir::Get("MESSAGES.DAT"), 1).DaysOnSystem, 4);
}

// Bulletins that could not be written are known before the first change:
// one line naming the place, a non-zero exit, every file as it was, and
// the night's work still to do.
TEST(Nightly, BulletinsThatCannotBeWrittenStopTheRunBeforeAnyChange) {
  struct Case {
    const char* what;
    // Sets up the obstacle inside the new WorkDir, so it has to run after `dir` exists and before
    // the snapshot is taken.
    std::function<void()> setUp;
    std::string named;  // in the error line
  } cases[] = {
      {"no such directory", [] {}, "missing"},
      {"a file, not a directory", [] { WorkDir::Put("missing", "x"); }, "missing"},
      {"a bulletin that is a directory",
       [] {
         ::mkdir("missing", 0755);
         ::mkdir("missing/hall-of-fame.txt", 0755);
       },
       "missing/hall-of-fame.txt"},
      {"a directory without write permission",
       [] {
         ::mkdir("missing", 0555);
       },
       "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The skip looks for a word in `what`, so a reworded case must keep "permission" in its name.
    if (std::string(c.what).find("permission") != std::string::npos && ::geteuid() == 0) continue;  // root writes anyway
    WorkDir dir;
    PutMystery();
    WorkDir::Put(".sleuther.lock", "");  // as every program leaves it
    c.setUp();
    const auto before = Files();
    Options options;
    options.bulletinsDir = "missing";
    RunResult run = RunOnce(options);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err.rfind("sleuther-nightly: " + c.named + ": ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out.find(kClosing), std::string::npos);
    EXPECT_EQ(Files(), before);
  }
}

// A bulletin whose write fails once the night's work is committed: a
// warning naming it, exit 0, the day done once (a rerun is refused).
ssize_t NoSpaceForBulletins(int fd, const void* buffer, std::size_t count, off_t offset) {
  // Linux shows the path behind an open descriptor as a link under /proc/self/fd, which tells
  // bulletins from game files here. readlink adds no terminating zero, so n supplies the length.
  char target[512];
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  if (n > 0 && std::string(target, static_cast<std::size_t>(n)).find("/bulletins/") != std::string::npos) {
    errno = ENOSPC;
    return -1;
  }
  // Calls the real function directly. FileCalls().pwrite is this very function during the test, so
  // going through it would recurse.
  return gamefiles::RealFileCalls().pwrite(fd, buffer, count, offset);
}

TEST(Nightly, ABulletinFailingAfterTheCommitIsAWarning) {
  WorkDir dir;
  PutMystery();
  ::mkdir("bulletins", 0755);
  Options options;
  options.force = false;
  options.bulletinsDir = "bulletins";
  gamefiles::FileCalls().pwrite = NoSpaceForBulletins;
  RunResult run = RunOnce(options);
  // The table is shared by the whole process. It is restored before the first check, or the rerun
  // below and later tests would inherit the failing write.
  gamefiles::FileCalls() = gamefiles::RealFileCalls();
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.err.rfind("sleuther-nightly: warning: bulletins/hall-of-fame.ans", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(": no space left on device\n"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.out.find(kClosing), std::string::npos);
  EXPECT_EQ(WorkDir::Get("count.dat"), " 6\r\n");
  // With force off, the refusal proves that the date was stored by the first run in spite of the
  // warning.
  EXPECT_EQ(RunOnce(options).exit, nightly::kAlreadyRunToday);
  EXPECT_EQ(WorkDir::Get("count.dat"), " 6\r\n") << "the day moved once";
}

}  // namespace
