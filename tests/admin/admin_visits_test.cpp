// sleuther-admin who and stats: the visits playing now, read from the
// records of live visits, and the summary of the visit log; neither tells
// anything of the solution.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/admin/admin_fixture.h"
#include "tests/support/json_reader.h"

namespace sleuther_test {
namespace {

// The admin commands must run while a visit is still open, so they run in the callback of the step
// that waits at the menu. Their results are kept in locals and checked after PlayVisit has
// returned.
TEST_F(AdminTest, WhoListsTheVisitsPlayingNow) {
  EXPECT_EQ(Admin({"who"}).out, "Nobody is playing now.\n");
  Ran during, json;
  std::vector<Ran> refused;
  std::string playersBefore, playersAfter;
  std::vector<Step> steps = {{"Press C", "C"}, {"Num Lock is on.", "C"}, {"(East/west)", "C"},
                             {"You have a message...", ""}, {"}ontinue.", "C"}, {"End of messages......", "C"}};
  Step atMenu{kMenuPrompt, "Q"};
  atMenu.whileWaiting = [&] {
    during = Admin({"who"});
    json = Admin({"who", "--json"});
    // The visit saves its record by name at its end: its player is not
    // changed under it.
    playersBefore = dir_.Read("players.dat");
    for (const char* command : {"rename", "reset", "remove"}) {
      // The name is given in lower case and as two words, yet the refusal below names Test Caller,
      // so the match ignores case. Only rename gets a further option, the new name.
      std::vector<std::string> args = {command, "test", "caller"};
      if (std::string(command) == "rename") args.insert(args.end(), {"--to", "Someone"});
      refused.push_back(Admin(args));
    }
    playersAfter = dir_.Read("players.dat");
  };
  steps.push_back(atMenu);
  VisitResult r = PlayVisit(dir_, steps);
  EXPECT_TRUE(r.finished) << r.failedStep;
  EXPECT_EQ(during.status, 0) << during.err;
  for (const Ran& ran : refused) {
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "sleuther-admin: Test Caller is playing now (since 2026-12-20T12:00:00); nothing was changed, "
                       "try again when the visit has ended\n");
  }
  // The two reads stand around all three commands, so one that wrote the file and then reported a
  // refusal would show here.
  EXPECT_EQ(playersAfter, playersBefore);
  EXPECT_EQ(during.out,
            "Player                         Line       Since               Where\n"
            "Test Caller                    port 1     2026-12-20T12:00:00 (10, 5) Foyer\n"
            "1 visit playing.\n");
  JsonValue value;
  std::string error;
  ASSERT_TRUE(JsonReader::Read(json.out, value, error)) << error << "\n" << json.out;
  // This asserts rather than expects because the lines below index the first element.
  ASSERT_EQ(value["playing"].items.size(), 1u);
  EXPECT_EQ(value["playing"][0]["player"].text, "Test Caller");
  EXPECT_EQ(value["playing"][0]["room"].text, "Foyer");
  EXPECT_EQ(Admin({"who"}).out, "Nobody is playing now.\n") << "the visit ended";
}

TEST_F(AdminTest, StatsSummariseTheVisitLog) {
  EXPECT_EQ(Admin({"stats"}).out, "No visits logged yet.\n\nDays to a solution (Hall of Fame): none yet\n");
  // Start and end are the same moment, so the total of minutes can come only from the minutes
  // field. The player's name goes in as it is, so a caller must escape quotes for JSON itself, as
  // the Bob line does.
  auto line = [](const std::string& start, const std::string& player, int minutes, const std::string& ended) {
    return "{\"start\": \"" + start + "\", \"end\": \"" + start + "\", \"player\": \"" + player +
           "\", \"line\": \"local\", \"minutes\": " + std::to_string(minutes) + ", \"ended\": \"" + ended + "\"}\n";
  };
  dir_.Write("visits.log.1", line("2026-12-19T10:00:00", "Jane Doe", 12, "quit"));
  // The log and its .1 file are summed together: 12 + 5 + 20 + 3 = 40 minutes in four visits. On
  // 2026-12-20 "Jane Doe" and "jane doe" count as one player, which gives three visits by two
  // players. The torn last line is counted as unreadable and does not stop the summary.
  dir_.Write("visits.log", line("2026-12-20T10:00:00", "Jane Doe", 5, "hang-up") +
                               line("2026-12-20T11:00:00", "Bob \\\"B\\\" Smith", 20, "quit") +
                               line("2026-12-20T12:00:00", "jane doe", 3, "killed") + "{\"start\": torn\n");
  dir_.Write("fame.dat", "Ann Other 12-01-2026 10:00:00 in 4 days.\r\nBob Smith 12-10-2026 09:00:00 in 9 days.\r\n");
  Ran ran = Admin({"stats"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out,
            "Visits logged: 4 (2026-12-19 to 2026-12-20), 40 minutes in all\n"
            "\n"
            "Day         Visits Players\n"
            "2026-12-19  1      1\n"
            "2026-12-20  3      2\n"
            "\n"
            "How visits ended:\n"
            "  hang-up           1\n"
            "  killed            1\n"
            "  quit              2\n"
            "\n"
            "Days to a solution (Hall of Fame): 4, 9\n"
            "Lines of the log that could not be read: 1\n");
  JsonValue value;
  std::string error;
  ASSERT_TRUE(JsonReader::Read(Admin({"stats", "--json"}).out, value, error)) << error;
  EXPECT_EQ(value["visits"].number, 4);
  EXPECT_EQ(value["days"][1]["players"].number, 2);
  EXPECT_EQ(value["endings"]["quit"].number, 2);
  EXPECT_EQ(value["daysToSolution"][1].number, 9);
  // These words must be absent from the text form of the summary.
  for (const char* answer : {"Screwdriver", "Dennis Dell", "Kitchen"}) {
    EXPECT_EQ(ran.out.find(answer), std::string::npos) << answer;
  }
  // A FIFO in the log's place is passed over, never waited on.
  fs::remove(dir_.File("visits.log.1"));
  // Opening a FIFO to read normally blocks until a writer comes, so a plain open would hang here.
  // The old file is removed first because mkfifo fails on a path that exists.
  ASSERT_EQ(::mkfifo(dir_.File("visits.log.1").c_str(), 0600), 0);
  EXPECT_EQ(Admin({"stats"}).status, 0);
}

}  // namespace
}  // namespace sleuther_test
