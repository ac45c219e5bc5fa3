// The visit log: one line for every way a visit ends, with its start, end,
// player, line, minutes and reason; the line of a visit killed outright
// written by the next start-up from the record the visit left; nothing
// left behind by a visit that ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gamefiles/file_calls.h"
#include "gamefiles/visit_log.h"
#include "tests/support/game_fixture.h"
#include "tests/support/json_reader.h"

namespace sleuther_test {
namespace {

namespace fs = std::filesystem;

std::vector<JsonValue> LogLines(const GameDir& dir) {
  std::vector<JsonValue> lines;
  std::string text = dir.Exists(gamefiles::kVisitLog) ? dir.Read(gamefiles::kVisitLog) : "";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "every line ends with a line end";
    if (end == std::string::npos) break;
    JsonValue line;
    std::string error;
    EXPECT_TRUE(JsonReader::Read(text.substr(at, end - at), line, error)) << error << ": " << text.substr(at, end - at);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> VisitRecords(const GameDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    if (name.rfind(std::string(gamefiles::kVisitPrefix), 0) == 0) names.push_back(name);
  }
  return names;
}

void WriteRestartStandIn(const GameDir& dir) {
  dir.Write("restart.sh", "#!/bin/sh\nexit 0\n");
  chmod(dir.File("restart.sh").c_str(), 0755);
}

std::vector<Step> Accusing(const std::string& suspect, const std::string& weapon, const std::string& last) {
  std::vector<Step> steps = StartUpSteps();
  steps.insert(steps.end(), {{kMenuPrompt, "M"}, {"<Y/N>", "Y"}, {"}ontinue.", "C"}, {"Suspect --- ", suspect + "\r"}});
  if (weapon.empty()) {
    steps.push_back({"}ontinue.", "CCC"});
  } else {
    steps.insert(steps.end(), {{"You are Correct!", ""}, {"}ontinue.", "C"}, {"}ontinue.", "C"},
                               {"Weapon --- ", weapon + "\r"}, {"}ontinue.", "CCC"}});
  }
  steps.push_back({last, ""});
  return steps;
}

TEST(VisitLog, OneLineForEachWayAVisitEnds) {
  std::signal(SIGPIPE, SIG_IGN);
  struct Case {
    std::string ended;
    std::vector<Step> steps;
    std::function<void(PlayOptions&)> options;
    int minutes;
  };
  std::vector<Step> atMenu = StartUpSteps();
  atMenu.push_back({kMenuPrompt, ""});
  std::vector<Step> quit = StartUpSteps();
  quit.push_back({kMenuPrompt, "Q"});
  const std::vector<Case> cases = {
      {"quit", quit, [](PlayOptions&) {}, 0},
      {"false accusation", Accusing("Larry Laserjet", "", "Saving Data"), [](PlayOptions&) {}, 0},
      {"win", Accusing("Dennis Dell", "Screwdriver", "Returning to bbs"), [](PlayOptions&) {}, 0},
      {"hang-up", atMenu, [](PlayOptions&) {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ended);
    GameDir dir;
    dir.SetSolution("Screwdriver", "Dennis Dell", "Foyer");
    WriteRestartStandIn(dir);
    PlayOptions options;
    options.restartProgram = dir.File("restart.sh");
    c.options(options);
    VisitResult r = PlayVisit(dir, c.steps, options);
    EXPECT_EQ(r.failedStep, "");
    EXPECT_TRUE(r.finished);
    std::vector<JsonValue> lines = LogLines(dir);
    ASSERT_EQ(lines.size(), 1u) << dir.Read(gamefiles::kVisitLog);
    EXPECT_EQ(lines[0]["start"].text, "2026-12-20T12:00:00");
    EXPECT_EQ(lines[0]["player"].text, "Test Caller");
    EXPECT_EQ(lines[0]["line"].text, "port 1");
    EXPECT_EQ(lines[0]["ended"].text, c.ended);
    EXPECT_EQ(lines[0]["minutes"].number, c.minutes) << lines[0]["end"].text;
    EXPECT_TRUE(VisitRecords(dir).empty()) << "the record goes with the visit";
  }
}

// The door's own endings name themselves; the visit log takes the name
// from the door at its exit. (A clock that runs on whenever the door waits
// cannot drive a whole visit to the menu, so the door is driven alone.)
TEST(VisitLog, TheDoorNamesItsOwnEndings) {
  struct Case {
    std::string ended;
    std::string minutes;  // the drop file's
  };
  for (const Case& c : std::vector<Case>{{"inactivity", "180"}, {"time limit", "1"}}) {
    SCOPED_TRACE(c.ended);
    TempDir dir;
    VisitOptions options;
    options.fastForwardWhenIdle = true;
    options.hangUpAtEnd = false;
    options.facts.minutes = c.minutes;
    const std::string file = dir.File("ending");
    VisitResult r = RunVisit(options, {}, [&](door::Door& d, FakeClock&) {
      d.OnExit([&] {
        FILE* out = std::fopen(file.c_str(), "w");
        std::fputs(d.Ending().c_str(), out);
        std::fclose(out);
      });
      for (;;) d.WaitKey();
    });
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(dir.Read("ending"), c.ended);
  }
}

// A visit killed outright writes nothing; the next start-up finds its
// record with nobody holding it and writes the line for it, once.
TEST(VisitLog, AKilledVisitsLineIsWrittenByTheNextStartUp) {
  GameDir dir;
  std::vector<Step> steps = StartUpSteps();
  Step kill{kMenuPrompt, ""};
  kill.whileWaiting = [&] {
    std::vector<std::string> records = VisitRecords(dir);
    ASSERT_EQ(records.size(), 1u);
    pid_t pid = std::stoi(records[0].substr(gamefiles::kVisitPrefix.size()));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
  };
  steps.push_back(kill);
  VisitResult killed = PlayVisit(dir, steps);
  EXPECT_FALSE(killed.finished);
  EXPECT_TRUE(LogLines(dir).empty());
  ASSERT_EQ(VisitRecords(dir).size(), 1u) << "the killed visit's record stays";

  PlayOptions second;
  second.visit.facts.name = "Second Caller";
  second.visit.start = door::LocalTime{2026, 12, 20, 12, 30, 0, 0};
  std::vector<Step> quit = StartUpSteps();
  quit.push_back({kMenuPrompt, "Q"});
  VisitResult next = PlayVisit(dir, quit, second);
  EXPECT_TRUE(next.finished);
  std::vector<JsonValue> lines = LogLines(dir);
  ASSERT_EQ(lines.size(), 2u) << dir.Read(gamefiles::kVisitLog);
  EXPECT_EQ(lines[0]["player"].text, "Test Caller");
  EXPECT_EQ(lines[0]["ended"].text, "killed");
  EXPECT_EQ(lines[0]["start"].text, "2026-12-20T12:00:00");
  EXPECT_EQ(lines[0]["end"].text, "2026-12-20T12:00:00") << "the last time it was heard of";
  EXPECT_EQ(lines[1]["player"].text, "Second Caller");
  EXPECT_EQ(lines[1]["ended"].text, "quit");
  EXPECT_TRUE(VisitRecords(dir).empty());
}

// Another start-up closes gone visits at the very moment a visit makes its
// record (a hook on open() runs the recovery right after the record's
// file is made): the recovery never takes the new record for a gone
// visit's, and the visit keeps its record and its line.
bool gRecoveryDone = false;
int RecoveryRightAfterCreate(const char* path, int flags, mode_t mode) {
  int fd = gamefiles::RealFileCalls().open(path, flags, mode);
  if ((flags & O_CREAT) && fd >= 0 && !gRecoveryDone) {
    gRecoveryDone = true;
    int closed = 0;
    gamefiles::CloseGoneVisits(closed);
    EXPECT_EQ(closed, 0) << "no visit here is gone";
  }
  return fd;
}

TEST(VisitLog, ARecoveryNeverTakesARecordBeingMade) {
  GameDir dir;
  fs::path before = fs::current_path();
  fs::current_path(dir.path());
  auto& open = gamefiles::FileCalls().open;
  auto saved = open;
  open = &RecoveryRightAfterCreate;
  gRecoveryDone = false;
  {
    gamefiles::VisitRecord visit;
    gamefiles::VisitFacts facts{"2026-12-20T12:00:00", "2026-12-20T12:00:00", "local", 1, 1, "\"A\"", "A"};
    EXPECT_TRUE(visit.Begin(facts).ok());
    EXPECT_TRUE(gRecoveryDone);
    EXPECT_EQ(gamefiles::ListVisits().size(), 1u);
    visit.End("2026-12-20T12:01:00", "quit");
  }
  open = saved;
  EXPECT_EQ(LogLines(dir).size(), 1u);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string().rfind(".sleuther.visit", 0), 0u) << "no record and no draft stays";
  }
  fs::current_path(before);
}

// A draft record left by a visit killed as it began goes once it is old;
// one just made (its visit may be linking it now) stays.
TEST(VisitLog, AnOldDraftRecordIsRemoved) {
  GameDir dir;
  fs::path before = fs::current_path();
  fs::current_path(dir.path());
  dir.Write(".sleuther.visit-draft.1.1", "");
  dir.Write(".sleuther.visit-draft.2.2", "");
  struct timespec old[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, ".sleuther.visit-draft.1.1", old, 0), 0);
  int closed = -1;
  gamefiles::CloseGoneVisits(closed);
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(dir.Exists(".sleuther.visit-draft.1.1"));
  EXPECT_TRUE(dir.Exists(".sleuther.visit-draft.2.2"));
  fs::current_path(before);
}

// The caller's line comes from the drop file: its control bytes are
// escaped, so the log keeps one valid JSON line a visit.
TEST(VisitLog, ControlBytesOfTheLineAreEscaped) {
  gamefiles::VisitFacts facts{"2026-12-20T12:00:00", "2026-12-20T12:00:00", "port \t1\x1b", 10, 5, "\"A\"", "A"};
  EXPECT_EQ(gamefiles::VisitLine(facts, "2026-12-20T12:00:00", "quit"),
            "{\"start\": \"2026-12-20T12:00:00\", \"end\": \"2026-12-20T12:00:00\", \"player\": \"A\", \"line\": "
            "\"port \\u00091\\u001b\", \"minutes\": 0, \"ended\": \"quit\"}\n");
}

// A record name that another writer of the directory made a symbolic link
// is never followed: not by a visit writing its record, nor by the
// recovery that reads gone ones.
TEST(VisitLog, ALinkInARecordsPlaceIsNotFollowed) {
  GameDir dir;
  fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const std::string record =
      "sleuther visit 1\n2026-12-20T12:00:00\n2026-12-20T12:00:00\nlocal\n10 5\n\"A\"\nA\n";
  dir.Write("elsewhere", record);
  const std::string own = std::string(gamefiles::kVisitPrefix) + std::to_string(::getpid());
  ASSERT_EQ(::symlink("elsewhere", own.c_str()), 0);
  ASSERT_EQ(::symlink("elsewhere", (std::string(gamefiles::kVisitPrefix) + "1").c_str()), 0);

  int closed = -1;
  gamefiles::CloseGoneVisits(closed);
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(gamefiles::ListVisits().empty());
  {
    gamefiles::VisitRecord visit;
    gamefiles::VisitFacts facts{"2026-12-20T13:00:00", "2026-12-20T13:00:00", "local", 1, 1, "\"B\"", "B"};
    EXPECT_FALSE(visit.Begin(facts).ok());
  }
  EXPECT_EQ(dir.Read("elsewhere"), record) << "the file the links name is untouched";
  EXPECT_TRUE(LogLines(dir).empty());
  fs::current_path(before);
}

// The log stops growing at its bound, each line whole; nightly's rotation
// moves a large log aside and leaves a small one.
TEST(VisitLog, TheBoundAndTheRotation) {
  GameDir dir;
  fs::path before = fs::current_path();
  fs::current_path(dir.path());
  gamefiles::VisitFacts facts{"2026-12-20T12:00:00", "2026-12-20T12:00:00", "local", 10, 5, "\"A\"", "A"};
  std::string line = gamefiles::VisitLine(facts, "2026-12-20T12:09:59", "quit");
  EXPECT_EQ(line,
            "{\"start\": \"2026-12-20T12:00:00\", \"end\": \"2026-12-20T12:09:59\", \"player\": \"A\", \"line\": "
            "\"local\", \"minutes\": 9, \"ended\": \"quit\"}\n");
  std::string nearlyFull(gamefiles::kVisitLogBound - line.size() + 1, 'x');
  dir.Write(gamefiles::kVisitLog, nearlyFull);
  EXPECT_FALSE(gamefiles::AppendVisitLine(line).ok());
  EXPECT_EQ(dir.Read(gamefiles::kVisitLog), nearlyFull) << "no part of a line past the bound";

  bool rotated = false;
  ASSERT_TRUE(gamefiles::RotateVisitLog(rotated).ok());
  EXPECT_TRUE(rotated);
  EXPECT_EQ(dir.Read(gamefiles::kOldVisitLog), nearlyFull);
  EXPECT_FALSE(dir.Exists(gamefiles::kVisitLog));
  ASSERT_TRUE(gamefiles::AppendVisitLine(line).ok());
  ASSERT_TRUE(gamefiles::RotateVisitLog(rotated).ok());
  EXPECT_FALSE(rotated) << "a small log stays";
  EXPECT_EQ(dir.Read(gamefiles::kVisitLog), line);
  fs::current_path(before);
}

}  // namespace
}  // namespace sleuther_test
