// A caller who sits at a prompt keeps no other node out: at every prompt of
// the team menu and the notes, another node can start a visit, found and
// list teams, write a note and save, without one Error 70; and what the
// caller answered for is checked again before it is written, so two nodes
// never fill one team slot.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/game/messages_visit_run.h"

namespace sleuther_test {
namespace {

using gamefiles::MessageRecord;
using gamefiles::PlayerRecord;
using gamefiles::TeamRecord;

// The word a free member slot carries. A join is expected to replace it with the caller's name,
// and a leave is expected to put it back.
const std::string kOpen = "OPEN";

TeamRecord Team(const std::string& name, const std::string& password, int16_t id,
                const std::array<std::string, 5>& members) {
  TeamRecord team;
  team.TeamName = name;
  team.TeamPassword = password;
  team.TeamId = id;
  team.Members = members;
  return team;
}

MessageRecord NoteTo(const std::string& to, const std::string& line) {
  MessageRecord note;
  note.DaysOnSystem = 1;
  note.Recipient = to;
  note.TextLine1 = line;
  note.Sender = "Mate One";
  return note;
}

// The caller in record 1 and a teammate in record 2; the caller is in team
// 1 with him, team 2 has room; one note waits for the caller.
void Prepare(GameDir& dir) {
  dir.AddPlayer(MakePlayer("Test Caller", 10, 5));
  PlayerRecord mate = MakePlayer("Mate One", 2, 2);
  // Twenty-two characters, one for each notebook mark, with only the first one set. The merge case
  // below looks for exactly this string in the caller's record, so the single X shows that the
  // teammate's mark arrived there.
  mate.Notebook = "X" + std::string(21, '-');
  dir.AddPlayer(mate);
  // The order of the records gives the team numbers the steps type: 1 for Sleuths, 2 for Others.
  // The first free slot of Others is the second one, index 1, which is where the join cases look
  // for the caller.
  dir.Write("TEAMS.DAT",
            RecordBytes(Team("Sleuths", "SECRET", 1, {"Test Caller", "Mate One", kOpen, kOpen, kOpen})) +
                RecordBytes(Team("Others", "PW", 2, {"Ann", kOpen, kOpen, kOpen, kOpen})));
  dir.Write("MESSAGES.DAT", RecordBytes(NoteTo("Test Caller", "Look in the Attic.")));
}

// Here n counts records from 1, as the caller types team numbers, so n = 2 decodes the second
// record of the file.
TeamRecord StoredTeam(const GameDir& dir, std::size_t n) {
  return DecodeAt<TeamRecord>(dir.Read("TEAMS.DAT"), n);
}

Step At(const std::string& expect, const std::string& send) { return {expect, send}; }
const char* const kTeamMenu = "  Please Choose a key  ";

TEST(PromptWaitsTest, NoFileIsHeldWhileTheCallerSitsAtAPrompt) {
  using Check = std::function<void(const GameDir&)>;
  // The steps come from a function because WhileAnotherNodePlays needs the directory of the very
  // run it belongs to, and that directory is made only inside the loop. An empty `after` means the
  // case has nothing to check in the files.
  struct Case {
    const char* name;
    void (*op)(game::Visit&);
    std::function<std::vector<Step>(const GameDir&)> steps;
    Check after;
  };
  // The team counts from 1 but the slot from 0: (dir, 2, 1, name) looks at the second member of
  // the second team. The name is trimmed because a stored field can carry padding.
  auto member = [](const GameDir& dir, std::size_t team, std::size_t slot, const std::string& name) {
    EXPECT_EQ(gamefiles::Trimmed(StoredTeam(dir, team).Members[slot]), name);
  };
  // In each case the one step wrapped in WhileAnotherNodePlays is the prompt under test; the plain
  // steps only lead up to it and back out. A new prompt in the menu or the notes needs a case of
  // its own here, since the other cases would pass without noticing it.
  const Case cases[] = {
      {"the team number of a join", game::TeamMenu,
       [](const GameDir& d) {
         return std::vector<Step>{At(kTeamMenu, "J"), WhileAnotherNodePlays(d, "team NUMBER ", "2\r"),
                                  At("PASSWORD ", "pw\r"), At("}ontinue.", "C"), At(kTeamMenu, "Q")};
       },
       [&](const GameDir& d) { member(d, 2, 1, "Test Caller"); }},
      {"the password of a join", game::TeamMenu,
       [](const GameDir& d) {
         return std::vector<Step>{At(kTeamMenu, "J"), At("team NUMBER ", "2\r"),
                                  WhileAnotherNodePlays(d, "PASSWORD ", "pw\r"), At("}ontinue.", "C"),
                                  At(kTeamMenu, "Q")};
       },
       [&](const GameDir& d) { member(d, 2, 1, "Test Caller"); }},
      {"the notice of a join to a team already joined", game::TeamMenu,
       [](const GameDir& d) {
         return std::vector<Step>{At(kTeamMenu, "J"), At("team NUMBER ", "1\r"),
                                  WhileAnotherNodePlays(d, "}ontinue.", "C"), At(kTeamMenu, "Q")};
       },
       {}},
      {"the password of a leave", game::TeamMenu,
       [](const GameDir& d) {
         return std::vector<Step>{At(kTeamMenu, "L"), At("team NUMBER ", "1\r"),
                                  WhileAnotherNodePlays(d, "PASSWORD ", "secret\r"), At("}ontinue.", "C"),
                                  At(kTeamMenu, "Q")};
       },
       [&](const GameDir& d) { member(d, 1, 0, kOpen); }},
      {"the notice of a team name in use", game::TeamMenu,
       [](const GameDir& d) {
         return std::vector<Step>{At(kTeamMenu, "S"), At("Team Name>", "sleuths\r"),
                                  At("Team Password>", "\r"), WhileAnotherNodePlays(d, "}ontinue.", "C"),
                                  At(kTeamMenu, "Q")};
       },
       {}},
      {"the pause of the team listing", game::TeamMenu,
       [](const GameDir& d) {
         return std::vector<Step>{At(kTeamMenu, "T"), WhileAnotherNodePlays(d, "}ontinue.", "C"),
                                  At(kTeamMenu, "Q")};
       },
       {}},
      {"the password of a teammate's notebook", game::TeamMenu,
       [](const GameDir& d) {
         return std::vector<Step>{At(kTeamMenu, "C"), At("team NUMBER ", "1\r"),
                                  WhileAnotherNodePlays(d, "PASSWORD ", "secret\r"), At("}ontinue.", "C"),
                                  At("player NUMBER ", "2\r"), At("{Y/N)", "N"), At(kTeamMenu, "Q")};
       },
       {}},
      {"the merge question of a teammate's notebook", game::TeamMenu,
       [](const GameDir& d) {
         return std::vector<Step>{At(kTeamMenu, "C"), At("team NUMBER ", "1\r"), At("PASSWORD ", "secret\r"),
                                  At("}ontinue.", "C"), At("player NUMBER ", "2\r"),
                                  WhileAnotherNodePlays(d, "{Y/N)", "Y"), At("}ontinue.", "C"),
                                  At(kTeamMenu, "Q")};
       },
       [](const GameDir& d) {
         // The teammate's X must have reached the caller's stored record, though the other node
         // used the player file while the question stood open. The date shows that the record was
         // saved by this visit.
         EXPECT_EQ(d.Players().at(0).Notebook, "X" + std::string(21, '-'));
         EXPECT_EQ(d.Players().at(0).LastPlayDate, "12-20-2026");
       }},
      {"the pause after a note", game::CheckMessages,
       [](const GameDir& d) {
         return std::vector<Step>{WhileAnotherNodePlays(d, "}ontinue.", "C"), At("End of messages", ""),
                                  At("}ontinue.", "C")};
       },
       {}},
      {"the addressee of a new note", game::LeaveMessage,
       [](const GameDir& d) {
         // The second step waits for the ANSI code that moves the cursor 78 columns left, and then
         // types one line of text followed by two empty ones. The Y at the next question saves the
         // note.
         return std::vector<Step>{WhileAnotherNodePlays(d, "ENTER/RETURN ", "mate one\r"),
                                  At("\x1b[78D", "waited\r\r\r"), At("{Y/N}", "Y")};
       },
       [](const GameDir& d) {
         // The size must be a whole number of records, or the last one could not be located. The
         // quotient is then the number of the last record, since DecodeAt counts from 1: a file of
         // three records gives 3. The new note is expected there, behind whatever was written
         // while its addressee was being asked for.
         std::string notes = d.Read("MESSAGES.DAT");
         ASSERT_EQ(notes.size() % MessageRecord::kSize, 0u);
         MessageRecord last = DecodeAt<MessageRecord>(notes, notes.size() / MessageRecord::kSize);
         EXPECT_EQ(gamefiles::Trimmed(last.Recipient), "Mate One");
         EXPECT_EQ(gamefiles::Trimmed(last.TextLine1), "waited");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so that a join or a leave in one case can't change the
    // teams the next one starts from.
    GameDir dir;
    Prepare(dir);
    OpRun run;
    run.op = c.op;
    OpResult r = RunOp(dir, c.steps(dir), run);
    // ASSERT leaves the whole test, so after a visit that got stuck the remaining cases are not
    // run; the failed step names the prompt that never came.
    ASSERT_TRUE(r.visit.finished) << r.visit.failedStep;
    EXPECT_EQ(r.screen.find("Error 70"), std::string::npos);
    if (c.after) c.after(dir);
  }
}

// Two nodes at the password of a join for the last free slot: the one who
// answers second finds the slot taken when the record is read again, and
// the team has each member once.
TEST(PromptWaitsTest, TwoNodesJoiningForTheLastSlotFillItOnce) {
  // Four names and a single free slot, the fifth, so one successful join is enough to fill the
  // team.
  const TeamRecord oneLeft = Team("Sleuths", "SECRET", 1, {"Ann", "Bob", "Cy", "Di", kOpen});
  struct Case {
    const char* name;
    std::string otherCaller;  // as the other node's drop file gives it
    std::string stored;       // the other caller's stored record, if any
    std::string notice;
    std::string slot5;        // afterwards
  };
  // In both cases the team is full by the time the caller's password is checked. The second case
  // still expects the notice about membership, so membership has to be tested before room. Its
  // slot holds TEST CALLER, the spelling of the stored record and not that of the drop file.
  const Case cases[] = {
      {"another player takes it", "Other Player", "", " Sorry that Team already has five members. ",
       "Other Player"},
      // The same player on another node, his record stored in other letters.
      {"the caller himself on another node", "Test Caller", "TEST CALLER",
       " Sorry, you are already a member of this team. ", "TEST CALLER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    dir.Write("TEAMS.DAT", RecordBytes(oneLeft));
    if (!c.stored.empty()) dir.AddPlayer(MakePlayer(c.stored, 10, 5));
    Step password("PASSWORD ", "secret\r");
    // The other node's whole visit runs while the first caller sits at the password. He has by
    // then passed the checks made before the password, when the slot was still free, so only a
    // second check after his answer can refuse him.
    password.whileWaiting = [&] {
      std::vector<Step> steps = StartUpSteps();
      const std::vector<Step> join = {{kMenuPrompt, "C"},         {kTeamMenu, "J"},
                                      {"team NUMBER ", "1\r"},     {"PASSWORD ", "Secret\r"},
                                      {"a member of team ", ""},   {"}ontinue.", "C"},
                                      {kTeamMenu, "Q"},            {kMenuPrompt, "Q"},
                                      {"Saving Data", ""}};
      steps.insert(steps.end(), join.begin(), join.end());
      PlayOptions options;
      options.visit.facts.name = c.otherCaller;
      // The other visit leaves through the main menu's Q and saves, so it must be allowed to end
      // by itself and not be cut off after the last step.
      options.visit.hangUpAtEnd = false;
      options.visit.stepTimeoutMs = 3000;
      VisitResult other = PlayVisit(dir, steps, options);
      EXPECT_TRUE(other.finished) << other.failedStep;
    };
    OpRun run;
    run.op = game::TeamMenu;
    // Reads the team number from the visit's own record once the menu is done. A refused join must
    // leave it at 0 in memory, not just keep the name out of the file.
    run.report = [](game::Visit& v) { return std::to_string(v.record.TeamNumber); };
    OpResult r = RunOp(dir,
                       {At(kTeamMenu, "J"), At("team NUMBER ", "1\r"), password, At("}ontinue.", "C"),
                        At(kTeamMenu, "Q")},
                       run);
    ASSERT_TRUE(r.visit.finished) << r.visit.failedStep;
    EXPECT_NE(r.screen.find(c.notice), std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find("You are now a member"), std::string::npos);
    TeamRecord after = StoredTeam(dir, 1);
    EXPECT_EQ(gamefiles::Trimmed(after.Members[4]), c.slot5);
    // The visit's record was not given the team.
    EXPECT_EQ(r.report, "0");
  }
}

}  // namespace
}  // namespace sleuther_test
