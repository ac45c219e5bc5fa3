// The team menu and its operations: what the caller sees, the TEAMS.DAT and
// players.dat records they leave, and a node meeting another on TEAMS.DAT.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/messages_visit_run.h"

namespace sleuther_test {
namespace {

using gamefiles::PlayerRecord;
using gamefiles::TeamRecord;

const door::ColourCodes& C() { return AnsiCodes(); }
const std::string kOpen = "OPEN";

// The reserved bytes can be filled with a value of the test's choice. When a record with such a
// filling is changed by the menu, comparing the whole file shows whether those bytes were carried
// over.
TeamRecord Team(const std::string& name, const std::string& password, int16_t id,
                const std::array<std::string, 5>& members, std::uint8_t reserved = 0) {
  TeamRecord team;
  team.TeamName = name;
  team.TeamPassword = password;
  team.TeamId = id;
  team.Members = members;
  team.Reserved208.fill(reserved);
  return team;
}

// Records follow each other without separators, so the place in the list is the team's number: the
// first entry is team 1. An empty list gives an empty file.
std::string TeamFile(const std::vector<TeamRecord>& teams) {
  std::string bytes;
  for (const TeamRecord& team : teams) bytes += RecordBytes(team);
  return bytes;
}

std::string MenuBytes() {
  const char* lines[][2] = {{"J", "oin a Team"},
                            {"S", "tart a Team"},
                            {"C", "heck Teammates Detective NoteBook"},
                            {"L", "eave a Team"},
                            {"T", "eam/Player Listings"},
                            {"Q", "uit to main Menu"}};
  std::string bytes = ClearBytes() + "\r\n\r\n" + Ln(WhiteOnBlueCodes() + "       Team  Menu      ") + BlackLn();
  // The key is printed twice, once in brackets and once in yellow as the first letter of the word.
  // For J the line reads (J), three blanks, then Join a Team, which is why the table holds the
  // rest of the word without its first letter.
  for (const auto& line : lines) {
    bytes += Ln(C().green + " (" + C().yellow + line[0] + C().green + ")" + C().yellow + "   " +
                line[0] + C().green + line[1]);
  }
  return bytes + "\r\n" + Ln(WhiteOnBlueCodes() + "  Please Choose a key  ") + BlackLn();
}

// The roster listing `listed` (record number and name), the caller typing
// `typed` as the team number.
std::string RosterBytes(const std::vector<std::pair<int, std::string>>& listed,
                        const std::string& typed) {
  std::string bytes = Ln(C().bgWhite + C().yellow + " Team Roster ") + BlackLn();
  for (const auto& [number, name] : listed) {
    bytes += Ln(C().yellow + " " + std::to_string(number) + ". " + C().green + Padded(name, 50));
  }
  return bytes + "\r\n" + InputBytes(C().yellow + "Please choose a team NUMBER ", 3, typed);
}

// The shape shared by most notices: an empty line, the coloured text, a black line and the pause.
// Whoever adds a notice with another layout, such as the wrong password below, has to spell it
// out.
std::string NoticeBytes(const std::string& colours, const std::string& text) {
  return "\r\n" + Ln(colours + text) + BlackLn() + PauseBytes();
}

// Takes the password as typed, not as shown: the screen carries a star for each key, as the test
// for a caller without ANSI spells out. At most six characters are taken.
std::string PasswordBytes(const std::string& typed) {
  return "\r\n" + SecretBytes(C().yellow + "Please enter PASSWORD ", 6, typed);
}

// Unlike the other notices this one has a further empty line before the pause, so it can't be
// built with NoticeBytes.
std::string WrongPasswordBytes() {
  return "\r\n" + Ln(C().bgRed + C().white + " Sorry, that PASSWORD is INCORRECT! ") + BlackLn() +
         "\r\n" + PauseBytes();
}

// Joining and leaving share this screen and differ only in the news. The team name is padded to 50
// columns, so blanks follow it on the screen and must be expected.
std::string AcceptedBytes(const std::string& news, const std::string& teamName) {
  return "\r\n" + Ln(WhiteOnBlueCodes() + " Password Accepted...... ") + BlackLn() +
         Ln(C().cyan + news + C().magenta + Padded(teamName, 50)) + "\r\n" + PauseBytes();
}

const std::string kAlreadyMember =
    NoticeBytes(WhiteOnBlueCodes(), " Sorry, you are already a member of this team. ");
const std::string kFiveMembers =
    NoticeBytes(WhiteOnBlueCodes(), " Sorry that Team already has five members. ");
const std::string kNotMember =
    NoticeBytes(WhiteOnBlueCodes(), " Sorry, you are NOT a member of this team. ");
const std::string kNameInUse =
    NoticeBytes(C().bgRed + C().white, " That Team Name is being used? Please check listings ");

Step AtMenu(const std::string& key) { return {"  Please Choose a key  ", key}; }
Step TeamNumber(const std::string& typed) { return {"team NUMBER ", typed + "\r"}; }
Step Password(const std::string& typed) { return {"PASSWORD ", typed + "\r"}; }
Step Continue() { return {"}ontinue.", "C"}; }

// Runs the team menu from the main menu's C to the team menu's Q (or to the
// main loop, when the steps end there).
OpResult RunTeamMenu(const GameDir& dir, std::vector<Step> steps, bool backToMenu,
                     const std::function<void(game::Visit&)>& setUp = {}) {
  if (backToMenu) steps.push_back(AtMenu("Q"));
  OpRun run;
  run.setUp = setUp;
  run.op = game::TeamMenu;
  run.report = [](game::Visit& v) {
    return "team=" + std::to_string(v.record.TeamNumber) + ";notebook=" + v.record.Notebook +
           ";blood=" + gamefiles::Trimmed(v.record.BloodVertical) + "," +
           gamefiles::Trimmed(v.record.BloodHorizontal) + ";";
  };
  return RunOp(dir, steps, run);
}

// What the report reads for a visit whose record was not prepared: no marks in the 22 places of
// the notebook and no blood room coordinates. Only the team number can differ.
std::string ReportWithTeam(int team) {
  return "team=" + std::to_string(team) + ";notebook=" + std::string(22, '-') + ";blood=,;";
}

TEST(TeamMenuTest, FreshOrMissingTeamFileHasNoTeamsAndIsNotCreated) {
  struct Op {
    const char* key;
    std::string text;
    bool clears;
  };
  // Only the notebook check clears the screen before it shows the roster, so the expected screen
  // differs by that one code sequence.
  const Op ops[] = {
      {"J", " There are no teams available to join. You must Start your own. ", false},
      {"C", " There are no teams? You must Start your own. ", true},
      {"L", " There are no TEAMS!?. ", false},
  };
  enum class File { Placeholder, Empty, Missing };
  for (File file : {File::Placeholder, File::Empty, File::Missing}) {
    for (const Op& op : ops) {
      SCOPED_TRACE(std::string(op.key) + " with file state " + std::to_string(int(file)));
      GameDir dir;
      if (file == File::Empty) dir.Write("TEAMS.DAT", "");
      // A new game directory already holds a TEAMS.DAT, so the case without a file has to remove
      // it first.
      if (file == File::Missing) std::remove(dir.File("TEAMS.DAT").c_str());
      const std::string before = file == File::Missing ? "" : dir.Read("TEAMS.DAT");
      OpResult r = RunTeamMenu(dir, {AtMenu(op.key), Continue()}, true);
      EXPECT_EQ(r.screen, MenuBytes() + (op.clears ? ClearBytes() : "") +
                              Ln(C().bgWhite + C().yellow + " Team Roster ") + BlackLn() +
                              NoticeBytes(C().bgGreen + C().blue, op.text) + MenuBytes());
      EXPECT_EQ(r.report, ReportWithTeam(0));
      if (file == File::Missing) {
        // The lower-case name is the one to look for, because that is the name under which the
        // game creates the file when a team is founded without one.
        EXPECT_FALSE(dir.Exists("teams.dat"));
      } else {
        EXPECT_TRUE(dir.Read("TEAMS.DAT") == before);
      }
    }
  }
}

TEST(TeamMenuTest, AnyOtherKeyLeavesForTheMainLoop) {
  for (const std::string key : {"Q", "q", "x", "\r"}) {
    GameDir dir;
    // No Q is added here: the key under test already left the menu. The screen must hold the menu
    // once and nothing after it.
    OpResult r = RunTeamMenu(dir, {AtMenu(key)}, false);
    EXPECT_EQ(r.screen, MenuBytes());
  }
}

TEST(TeamListingTest, ShowsEveryRecordWithItsFiveSlotsSeparated) {
  GameDir dir;
  // Unlike the roster, the listing leaves nothing out. The placeholder appears as NOTHING, and the
  // record with TeamId 0 appears too. Free slots keep their place between the names, as in
  // Cy/OPEN/Di, so the listing shows which slot is which.
  dir.Write("TEAMS.DAT",
            TeamFile({TeamRecord::Placeholder(),
                      Team("The Sleuths", "PW", 2, {"Ann Arbor", "Bob", kOpen, kOpen, kOpen}),
                      Team("Unlisted", "", 0, {"Cy", kOpen, "Di", kOpen, kOpen})}));
  OpResult r = RunTeamMenu(dir, {AtMenu("t"), Continue()}, true);
  auto slots = [](const std::array<std::string, 5>& m) {
    std::string bytes = C().green + m[0];
    for (std::size_t i = 1; i < 5; ++i) bytes += C().yellow + "/" + C().green + m[i];
    return bytes + "\r\n";
  };
  EXPECT_EQ(r.screen, MenuBytes() + ClearBytes() + Ln(C().bgMagenta + C().blue + " Teams & Players ") +
                          C().bgBlack + Ln(C().yellow + "NOTHING") +
                          slots({kOpen, kOpen, kOpen, kOpen, kOpen}) +
                          Ln(C().yellow + "The Sleuths") + slots({"Ann Arbor", "Bob", kOpen, kOpen, kOpen}) +
                          Ln(C().yellow + "Unlisted") + slots({"Cy", kOpen, "Di", kOpen, kOpen}) +
                          PauseBytes() + MenuBytes());
}

TEST(TeamMenuTest, ACallerWithoutAnsiGetsNoCodesAtAll) {
  GameDir dir;
  dir.Write("TEAMS.DAT", TeamFile({Team("Sleuths", "", 1, {"Ann", kOpen, kOpen, kOpen, kOpen})}));
  OpRun run;
  // One run through the listing, the roster, the password prompt and a refusal covers both plain
  // and coloured output. Not a single escape character may appear, and the password typed as x
  // must still show as a star.
  run.visit.facts = VisitOptions::RemotePlainCaller();
  run.op = game::TeamMenu;
  OpResult r = RunOp(dir,
                     {AtMenu("T"), Continue(), AtMenu("J"), TeamNumber("1"), Password("x"),
                      Continue(), AtMenu("Q")},
                     run);
  ASSERT_TRUE(r.visit.finished) << r.visit.failedStep;
  EXPECT_EQ(r.screen.find('\x1b'), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Sleuths\r\nAnn/OPEN/OPEN/OPEN/OPEN\r\n"), std::string::npos);
  EXPECT_NE(r.screen.find("Please enter PASSWORD *\r\n"), std::string::npos);
}

// Four records: 1 with a free slot, 2 with the caller in it, 3 unlisted and
// full, 4 with a free slot and the password DELTA.
std::vector<TeamRecord> FourTeams() {
  // Record 3 has TeamId 0, which keeps it off the roster, yet its number can still be chosen: the
  // caller is then told that the team is full.
  return {Team("Alpha", "ALPHA", 1, {"Ann", kOpen, kOpen, kOpen, kOpen}),
          Team("Bravo", "BRAVO", 2, {"Bob", "Test Caller", kOpen, kOpen, kOpen}),
          Team("Charlie", "", 0, {"Cy", "Di", "Ed", "Flo", "Gus"}),
          Team("Delta", "DELTA", 4, {"Dan", kOpen, kOpen, kOpen, kOpen})};
}

TEST(TeamRosterTest, TeamNumbersAreValidatedThenRoundedHalfToEven) {
  const std::vector<std::pair<int, std::string>> listed = {{1, "Alpha"}, {2, "Bravo"}, {4, "Delta"}};
  const std::string joinedDelta = PasswordBytes("delta") +
                                  AcceptedBytes("You are now a member of team ", "Delta");
  struct Case {
    std::string typed;
    int team;  // 0: not valid, back to the main loop
  };
  // The range is checked on the number as typed, and only then is it rounded, half to even. With
  // four teams, 4.5 is refused although it would round to 4, and 0.9 although it would round to 1.
  // In range, 1.5 and 2.5 both give 2 and 3.5 gives 4. Text after the digits is ignored, so 4xy is
  // 4.
  const Case cases[] = {
      {"2", 2},   {"2.5", 2}, {"1.5", 2}, {" 2", 2},  {"3", 3},   {"3.5", 4}, {"4.5", 0},
      {"4xy", 4}, {"0", 0},   {"", 0},    {"5", 0},   {"0.9", 0}, {"abc", 0}, {"-2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed '" + c.typed + "'");
    GameDir dir;
    dir.Write("TEAMS.DAT", TeamFile(FourTeams()));
    std::vector<Step> steps = {AtMenu("J"), TeamNumber(c.typed)};
    if (c.team == 2 || c.team == 3) steps.push_back(Continue());
    if (c.team == 4) {
      steps.push_back(Password("delta"));
      steps.push_back(Continue());
    }
    // A number that is not valid returns to the main loop without a notice, so no Q may be added
    // for it. Each valid number ends at the team menu again.
    OpResult r = RunTeamMenu(dir, steps, c.team != 0);
    std::string expected = MenuBytes() + RosterBytes(listed, c.typed);
    if (c.team == 2) expected += kAlreadyMember + MenuBytes();
    if (c.team == 3) expected += kFiveMembers + MenuBytes();
    if (c.team == 4) expected += joinedDelta + MenuBytes();
    EXPECT_EQ(r.screen, expected);
    EXPECT_EQ(r.report, ReportWithTeam(c.team == 4 ? 4 : 0));
  }
}

TEST(JoinTeamTest, ChecksMembershipAndRoomBeforeThePasswordThenFillsTheFirstOpenSlot) {
  // Two free slots, the third and the fifth, and the join must take the third. The filling 0xA5
  // must still be there after the write.
  const TeamRecord withRoom = Team("Sleuths", "SECRET", 1, {"Ann", "Bob", kOpen, "Cy", kOpen}, 0xA5);
  TeamRecord joined = withRoom;
  joined.Members[2] = "Test Caller";
  TeamRecord noPassword = Team("Open House", "", 1, {"Ann", kOpen, kOpen, kOpen, kOpen});
  TeamRecord joinedNoPassword = noPassword;
  joinedNoPassword.Members[1] = "Test Caller";
  struct Case {
    const char* name;
    TeamRecord before;
    std::vector<Step> steps;  // after the team number
    std::string screen;       // after the roster
    TeamRecord after;
    int teamNumber;
  };
  // The first two cases give no password step: membership and room are checked first, and a caller
  // who fails there must not be asked. The password is compared without regard to letter case, and
  // a team stored without one accepts an empty answer.
  const Case cases[] = {
      {"already a member",
       Team("Sleuths", "SECRET", 1, {"Ann", kOpen, "Test Caller", kOpen, kOpen}),
       {Continue()}, kAlreadyMember,
       Team("Sleuths", "SECRET", 1, {"Ann", kOpen, "Test Caller", kOpen, kOpen}), 0},
      {"five members", Team("Full", "SECRET", 1, {"A", "B", "C", "D", "E"}), {Continue()},
       kFiveMembers, Team("Full", "SECRET", 1, {"A", "B", "C", "D", "E"}), 0},
      {"wrong password", withRoom, {Password("secrex"), Continue()},
       PasswordBytes("secrex") + WrongPasswordBytes(), withRoom, 0},
      {"a trailing blank is part of the password", withRoom, {Password("secre "), Continue()},
       PasswordBytes("secre ") + WrongPasswordBytes(), withRoom, 0},
      {"right password in any case", withRoom, {Password("sEcReT"), Continue()},
       PasswordBytes("sEcReT") + AcceptedBytes("You are now a member of team ", "Sleuths"), joined,
       1},
      {"an empty password", noPassword, {Password(""), Continue()},
       PasswordBytes("") + AcceptedBytes("You are now a member of team ", "Open House"),
       joinedNoPassword, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    dir.Write("TEAMS.DAT", TeamFile({c.before}));
    std::vector<Step> steps = {AtMenu("j"), TeamNumber("1")};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    OpResult r = RunTeamMenu(dir, steps, true);
    // The expected screen is built in the order of the visit: menu, roster, the part that belongs
    // to the case, and the menu again. An extra or missing line anywhere fails the comparison.
    EXPECT_EQ(r.screen, MenuBytes() + RosterBytes({{1, c.before.TeamName}}, "1") + c.screen +
                            MenuBytes());
    EXPECT_TRUE(dir.Read("TEAMS.DAT") == TeamFile({c.after}));
    EXPECT_EQ(r.report, ReportWithTeam(c.teamNumber));
  }
}

// Reading the roster and the team shares the file with a node that lists the
// teams; the write after the password waits for it.
TEST(JoinTeamTest, AnotherNodeHoldingTheTeamFileIsWaitedForThroughTheRetryPrompt) {
  GameDir dir;
  dir.Write("TEAMS.DAT", TeamFile({Team("Sleuths", "", 1, {"Ann", kOpen, kOpen, kOpen, kOpen})}));
  LockHolder other(dir, "TEAMS.DAT", gamefiles::Sharing::SharedRead);
  ASSERT_TRUE(other.held());
  // The first Continue answers the retry prompt and the second the news of the join. The retry
  // prompt is expected only after the password, since the reads before it can share the file with
  // the other node while the write can't.
  OpResult r = RunTeamMenu(dir, {AtMenu("J"), TeamNumber("1"), Password(""), Continue(), Continue()},
                           true, [&](game::Visit&) { other.ArmInVisit(); });
  EXPECT_TRUE(other.SawAttemptAndLetGo());
  EXPECT_EQ(r.screen, MenuBytes() + RosterBytes({{1, "Sleuths"}}, "1") + PasswordBytes("") +
                          RetryBytes() +
                          AcceptedBytes("You are now a member of team ", "Sleuths") + MenuBytes());
  EXPECT_TRUE(dir.Read("TEAMS.DAT") ==
              TeamFile({Team("Sleuths", "", 1, {"Ann", "Test Caller", kOpen, kOpen, kOpen})}));
}

// --- Founding a team -------------------------------------------------------

std::string StartBytes(const std::string& name, const std::string& password) {
  // Both questions are always part of this text, so it fits only the runs that reach the password.
  // A name refused for its characters ends earlier and needs its own expected bytes.
  return "\r\n\r\n" + InputBytes(C().yellow + "Please enter Team Name>", 50, name) + "\r\n" +
         SecretBytes(C().yellow + "Please enter Team Password>", 6, password) + "\r\n";
}

std::string CreatedBytes(const std::string& name) {
  return "\r\n" + Ln(C().yellow + "Team " + C().white + name + C().yellow + " has been created.") +
         "\r\n" + PauseBytes();
}

// The final Continue serves the success and the refusal alike, because both end with a pause. This
// lets one list of steps drive cases with different outcomes.
std::vector<Step> StartSteps(const std::string& name, const std::string& password) {
  return {AtMenu("S"), {"Team Name>", name + "\r"}, {"Team Password>", password + "\r"}, Continue()};
}

TEST(StartTeamTest, FoundsInTheLowestPlaceholderElseAtTheEnd) {
  const TeamRecord alpha = Team("Alpha", "A", 1, {"Ann", kOpen, kOpen, kOpen, kOpen}, 0x11);
  TeamRecord placeholder = TeamRecord::Placeholder();
  placeholder.Reserved208.fill(0x5A);  // carried over when the record is reused
  const TeamRecord founded = Team("Night Owls", "SE.CR7", 1, {"Test Caller", kOpen, kOpen, kOpen, kOpen});
  // The founded team differs between cases only in its TeamId, which equals its record number, and
  // in its reserved bytes. Those come from the placeholder it replaces, or are 0 in a record added
  // at the end.
  auto at = [&](int16_t id, std::uint8_t reserved) {
    TeamRecord t = founded;
    t.TeamId = id;
    t.Reserved208.fill(reserved);
    return t;
  };
  struct Case {
    const char* name;
    bool fileExists;
    std::vector<TeamRecord> before;
    std::vector<TeamRecord> after;
  };
  // With Alpha in record 1 and placeholders in 2 and 3, the new team goes into record 2 with
  // TeamId 2, and record 3 stays free. Without a placeholder the file grows by one record, so
  // after Alpha alone the new team is again number 2.
  const Case cases[] = {
      {"fresh mystery", true, {placeholder}, {at(1, 0x5A)}},
      {"lowest of two placeholders", true, {alpha, placeholder, placeholder},
       {alpha, at(2, 0x5A), placeholder}},
      {"no placeholder left", true, {alpha}, {alpha, at(2, 0)}},
      {"empty file", true, {}, {at(1, 0)}},
      {"no file yet", false, {}, {at(1, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    if (c.fileExists) {
      dir.Write("TEAMS.DAT", TeamFile(c.before));
    } else {
      std::remove(dir.File("TEAMS.DAT").c_str());
    }
    OpResult r = RunTeamMenu(dir, StartSteps("Night Owls", "se.cr7"), true);
    EXPECT_EQ(r.screen, MenuBytes() + StartBytes("Night Owls", "se.cr7") +
                            CreatedBytes("Night Owls") + MenuBytes());
    // A file that is already there keeps its name, while one made by the game has a lower-case
    // name. On a file system that tells the two apart, looking under the wrong name would find
    // nothing.
    const std::string name = c.fileExists ? "TEAMS.DAT" : "teams.dat";
    ASSERT_TRUE(dir.Exists(name));
    EXPECT_TRUE(dir.Read(name) == TeamFile(c.after));
    // Founding does not make the founder's TeamNumber.
    EXPECT_EQ(r.report, ReportWithTeam(0));
  }
}

TEST(StartTeamTest, RefusesANameInUseThePlaceholderNameAndControlCharacters) {
  const TeamRecord alpha = Team("Alpha", "A", 1, {"Ann", kOpen, kOpen, kOpen, kOpen});
  const TeamRecord founderless = Team("", "", 2, {"Test Caller", kOpen, kOpen, kOpen, kOpen});
  struct Case {
    const char* name;
    std::vector<TeamRecord> before;
    std::string typed;
    bool refused;
  };
  // Letter case never makes a name new, but a blank does, in front or behind. The placeholder's
  // name is stricter: it is refused with a trailing blank too, and even when no placeholder is
  // left in the file, because a team so named could be taken for a free record.
  const Case cases[] = {
      {"another letter case", {alpha}, "aLPHA", true},
      {"a trailing blank makes another name", {alpha}, "Alpha ", false},
      {"a leading blank makes another name", {alpha}, " Alpha", false},
      {"the placeholder's name while one exists", {TeamRecord::Placeholder()}, "nothing", true},
      {"the placeholder's name when none is left", {alpha}, "NOTHING", true},
      {"the placeholder's name with a trailing blank", {alpha}, "Nothing ", true},
      {"an empty name when one is empty", {alpha, founderless}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    dir.Write("TEAMS.DAT", TeamFile(c.before));
    // The password is asked for even when the name is already in use, so the same steps serve
    // refused and accepted names alike.
    OpResult r = RunTeamMenu(dir, StartSteps(c.typed, "pw"), true);
    std::vector<TeamRecord> after = c.before;
    if (!c.refused) {
      // An accepted name goes to the end here, since no accepted case has a placeholder. With one
      // team before it, the new one gets TeamId 2, and the password typed as pw is stored in
      // capitals.
      after.push_back(Team(c.typed, "PW", static_cast<int16_t>(after.size() + 1),
                           {"Test Caller", kOpen, kOpen, kOpen, kOpen}));
    }
    EXPECT_EQ(r.screen, MenuBytes() + StartBytes(c.typed, "pw") +
                            (c.refused ? kNameInUse : CreatedBytes(c.typed)) + MenuBytes());
    EXPECT_TRUE(dir.Read("TEAMS.DAT") == TeamFile(after));
  }

  // A name with control codes would reach every caller who lists the teams.
  GameDir dir;
  const std::string before = dir.Read("TEAMS.DAT");
  const std::string typed = "Red\x1b[5mAlert\x01";
  // There is no step for the password: a control character ends the founding right after the name,
  // earlier than a name in use does.
  OpResult r = RunTeamMenu(dir, {AtMenu("S"), {"Team Name>", typed + "\r"}, Continue()}, true);
  // The escape sequence is one key the editor ignores; the control code
  // left in the name is refused.
  EXPECT_EQ(r.screen,
            MenuBytes() + "\r\n\r\n" +
                EditorBytes(C().yellow + "Please enter Team Name>", 50,
                            "RedAlert\x01") +
                NoticeBytes(C().bgRed + C().white,
                            " Sorry, a Team Name can't carry control characters. ") +
                MenuBytes());
  EXPECT_TRUE(dir.Read("TEAMS.DAT") == before);
}

// TeamIds are 16-bit numbers: the 32,767th team is the last one founded.
TEST(StartTeamTest, AFileOf32767TeamsTakesNoMore) {
  const TeamRecord taken = Team("Taken", "", 1, {"Ann", kOpen, kOpen, kOpen, kOpen});
  const std::string noRoom = NoticeBytes(C().bgRed + C().white, " Sorry, there is no room for more Teams. ");
  struct Case {
    const char* name;
    std::size_t records;
    bool placeholderLast;
    bool founded;
  };
  // The count excludes the placeholder that may be added: 32,766 records plus a placeholder make a
  // full file of 32,767, and the founding succeeds only because it reuses the last one. With
  // 32,766 records and no placeholder there is room for exactly one more at the end.
  const Case cases[] = {
      {"one record left", 32766, false, true},
      {"full", 32767, false, false},
      {"full, but the last record a placeholder", 32766, true, true},
      {"longer than a TeamId can count", 32800, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    std::string file;
    file.reserve((c.records + 1) * TeamRecord::kSize);
    // Encoded once and repeated, since the records are all alike. The repeated name and TeamId
    // don't matter here; only the number of records and the presence of a placeholder decide the
    // outcome.
    const std::string one = RecordBytes(taken);
    for (std::size_t n = 0; n < c.records; ++n) file += one;
    if (c.placeholderLast) file += RecordBytes(TeamRecord::Placeholder());
    dir.Write("TEAMS.DAT", file);
    OpResult r = RunTeamMenu(dir, StartSteps("Night Owls", ""), true);
    EXPECT_EQ(r.screen, MenuBytes() + StartBytes("Night Owls", "") +
                            (c.founded ? CreatedBytes("Night Owls") : noRoom) + MenuBytes());
    const std::string after = dir.Read("TEAMS.DAT");
    if (!c.founded) {
      EXPECT_TRUE(after == file);
      continue;
    }
    // Both successful cases end at the same size, one by growing by a record and the other by
    // filling the placeholder. The last record, counted from 1, must carry the largest TeamId that
    // 16 signed bits can hold.
    ASSERT_EQ(after.size(), 32767 * TeamRecord::kSize);
    TeamRecord last = DecodeAt<TeamRecord>(after, 32767);
    EXPECT_EQ(gamefiles::Trimmed(last.TeamName), "Night Owls");
    EXPECT_EQ(last.TeamId, 32767);
  }
}

TEST(StartTeamTest, AnotherNodeListingTheTeamsIsWaitedForThroughTheRetryPrompt) {
  GameDir dir;
  LockHolder lister(dir, "TEAMS.DAT", gamefiles::Sharing::SharedRead);
  ASSERT_TRUE(lister.held());
  std::vector<Step> steps = StartSteps("Night Owls", "x");
  // The extra Continue goes in before the last one, because the retry prompt comes up before the
  // news that the team was created.
  steps.insert(steps.end() - 1, Continue());
  OpResult r = RunTeamMenu(dir, steps, true, [&](game::Visit&) { lister.ArmInVisit(); });
  EXPECT_TRUE(lister.SawAttemptAndLetGo());
  EXPECT_EQ(r.screen, MenuBytes() + StartBytes("Night Owls", "x") + RetryBytes() +
                          CreatedBytes("Night Owls") + MenuBytes());
  // The new directory's file holds a placeholder, so the team is expected in record 1 and the file
  // does not grow.
  EXPECT_TRUE(dir.Read("TEAMS.DAT") ==
              TeamFile({Team("Night Owls", "X", 1, {"Test Caller", kOpen, kOpen, kOpen, kOpen})}));
}

// --- Leaving a team --------------------------------------------------------

TEST(LeaveTeamTest, OpensTheCallersSlotWithTheRightPassword) {
  const TeamRecord member = Team("Sleuths", "SECRET", 1, {"Ann", "Test Caller", "Bob", kOpen, kOpen}, 7);
  // Only the caller's own slot becomes free. Bob stays in the third slot and does not move up, and
  // the reserved filling of 7 must survive the write.
  TeamRecord left = member;
  left.Members[1] = kOpen;
  // A member whose name merely begins with the caller's name. Membership needs the whole name, so
  // the caller is refused before any password is asked for.
  const TeamRecord other = Team("Sleuths", "SECRET", 1, {"Ann", "Test Callers", kOpen, kOpen, kOpen});
  struct Case {
    const char* name;
    TeamRecord before;
    std::vector<Step> steps;
    std::string screen;
    TeamRecord after;
    int teamNumber;
  };
  const Case cases[] = {
      {"right password", member, {Password("secret"), Continue()},
       PasswordBytes("secret") + AcceptedBytes("You are now no longer a member of team ", "Sleuths"),
       left, 1},
      {"wrong password", member, {Password("guess"), Continue()},
       PasswordBytes("guess") + WrongPasswordBytes(), member, 0},
      {"not a member", other, {Continue()}, kNotMember, other, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    dir.Write("TEAMS.DAT", TeamFile({c.before}));
    std::vector<Step> steps = {AtMenu("L"), TeamNumber("1")};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    OpResult r = RunTeamMenu(dir, steps, true);
    EXPECT_EQ(r.screen,
              MenuBytes() + RosterBytes({{1, "Sleuths"}}, "1") + c.screen + MenuBytes());
    EXPECT_TRUE(dir.Read("TEAMS.DAT") == TeamFile({c.after}));
    EXPECT_EQ(r.report, ReportWithTeam(c.teamNumber));
  }
}

// No file is held across a prompt, so join and leave read the team before
// the password and then check and write it in one open of its own; the
// teammate's notebook saves and reads the player file in one open and writes
// the merge in another.
TEST(TeamLockingTest, EachChangeIsCheckedAndWrittenInOneOpen) {
  const TeamRecord team = Team("Sleuths", "", 1, {"Ann", kOpen, kOpen, kOpen, kOpen});
  const TeamRecord withCaller = Team("Sleuths", "", 1, {"Test Caller", "Ann", kOpen, kOpen, kOpen});
  struct Case {
    const char* name;
    TeamRecord before;
    std::vector<Step> steps;
    int teamOpens;    // the roster's, then the operation's
    int playerOpens;
  };
  // The counts hold the locking rule in place. An operation that kept the file open across the
  // password would open it fewer times, and one that checked in one open and wrote in another
  // would open it more often. Founding needs a single open because both questions come before it.
  const Case cases[] = {
      // Roster, the read before the password, the check and write.
      {"join", team, {AtMenu("J"), TeamNumber("1"), Password(""), Continue()}, 3, 0},
      {"leave", withCaller, {AtMenu("L"), TeamNumber("1"), Password(""), Continue()}, 3, 0},
      {"start", team, {AtMenu("S"), {"Team Name>", "New\r"}, {"Password>", "\r"}, Continue()}, 1, 0},
      {"list", team, {AtMenu("T"), Continue()}, 1, 0},
      // Roster, the read before the password, the read after it; the save
      // with the teammate's read, then the merge.
      {"teammate's notebook", withCaller,
       {AtMenu("C"), TeamNumber("1"), Password(""), Continue(), {"player NUMBER ", "2\r"},
        {"{Y/N)", "Y"}, Continue()},
       3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    dir.Write("TEAMS.DAT", TeamFile({c.before}));
    dir.AddPlayer(MakePlayer("Test Caller", 10, 5));
    dir.AddPlayer(MakePlayer("Ann", 1, 2));
    // The counters are made after the directory has been filled, so the writes that prepare the
    // case are not counted.
    OpenCounter teams(dir, "TEAMS.DAT");
    OpenCounter players(dir, "players.dat");
    OpResult r = RunTeamMenu(dir, c.steps, true);
    ASSERT_TRUE(r.visit.finished) << r.visit.failedStep;
    EXPECT_EQ(teams.Opens(), c.teamOpens);
    EXPECT_EQ(players.Opens(), c.playerOpens);
  }
}

// --- A teammate's notebook ---------------------------------------------------

const TeamRecord kSleuths = Team("Sleuths", "SECRET", 1, {"Test Caller", kOpen, "Mate One", "Ghost", kOpen});

// Everything shown from the first menu up to the typed player number, for a caller who gave the
// right password. Tests that go further compare only what follows this text. Free slots are listed
// as well, with their number, so a caller can choose one.
std::string CheckPrefix(const std::string& number) {
  std::string bytes = MenuBytes() + ClearBytes() + RosterBytes({{1, "Sleuths"}}, "1") + PasswordBytes("Secret") +
                      NoticeBytes(C().bgRed + C().blue, " Password Accepted ") + "\r\n" +
                      Ln(WhiteOnBlueCodes() + " Sleuths ") + BlackLn();
  for (std::size_t i = 0; i < 5; ++i) {
    bytes += Ln(C().magenta + std::to_string(i + 1) + ". " + C().yellow +
                Padded(kSleuths.Members[i], 30));
  }
  return bytes + "\r\n" + InputBytes(C().green + "Please choose a player NUMBER ", 1, number);
}

std::vector<Step> CheckSteps(const std::string& number) {
  return {AtMenu("C"), TeamNumber("1"), Password("Secret"), Continue(),
          {"player NUMBER ", number + "\r"}};
}

PlayerRecord Caller(const std::string& notebook, const std::string& vertical,
                    const std::string& horizontal) {
  // The team number 3 and the filled reserved bytes belong to no step of these tests. They are
  // there so that a save or a merge that rebuilt the record, and did not just change it, would
  // show in the byte comparison.
  PlayerRecord r = MakePlayer("Test Caller", 10, 5, "12-19-2026", "East");
  r.Notebook = notebook;
  r.BloodVertical = vertical;
  r.BloodHorizontal = horizontal;
  r.TeamNumber = 3;
  r.Reserved82.fill(0x42);
  return r;
}

PlayerRecord Mate(const std::string& notebook, const std::string& vertical,
                  const std::string& horizontal) {
  PlayerRecord r = MakePlayer("Mate One", 2, 2);
  r.Notebook = notebook;
  r.BloodVertical = vertical;
  r.BloodHorizontal = horizontal;
  return r;
}

// A game directory with the caller in record 1 and the teammate in 2; the
// visit's copy of the caller's record is `caller`, standing at (4, 7).
struct NotebookDir {
  GameDir dir;
  PlayerRecord caller;
  std::function<void(game::Visit&)> setUp;

  NotebookDir(const PlayerRecord& visitCopy, const PlayerRecord& mate) : caller(visitCopy) {
    dir.Write("TEAMS.DAT", TeamFile({kSleuths}));
    // The stored record differs from the copy the visit carries. When a test finds the visit's
    // notebook in the file afterwards, it can only have come from a save and not from the
    // preparation.
    PlayerRecord stored = MakePlayer("Test Caller", 10, 5, "12-19-2026");
    dir.AddPlayer(stored);
    dir.AddPlayer(mate);
    // The function keeps a pointer to this object, so a NotebookDir must stay where it was built:
    // the setUp of a copy would still read the original's caller. It also places the visit at (4,
    // 7), away from the (10, 5) in the record, so that a save has to take the position from the
    // visit.
    setUp = [this](game::Visit& v) {
      v.record = caller;
      v.PlayerSlot = 1;
      v.Vertical = 4;
      v.Horizontal = 7;
    };
  }
  // The caller's record as saved today at (4, 7) with `notebook` data.
  PlayerRecord Saved(const std::string& notebook, const std::string& vertical,
                     const std::string& horizontal) const {
    PlayerRecord r = caller;
    r.LastPlayDate = "12-20-2026";
    r.Vertical = 4;
    r.Horizontal = 7;
    r.Notebook = notebook;
    r.BloodVertical = vertical;
    r.BloodHorizontal = horizontal;
    return r;
  }
};

std::string Report(const PlayerRecord& r) {
  // Must keep the same format as the report built in RunTeamMenu, since the tests compare the two
  // strings.
  return "team=" + std::to_string(r.TeamNumber) + ";notebook=" + r.Notebook + ";blood=" +
         gamefiles::Trimmed(r.BloodVertical) + "," + gamefiles::Trimmed(r.BloodHorizontal) + ";";
}

std::string AskMergeBytes(const std::string& mate) {
  return "\r\nWould you like to add " + mate + "'s data to your notebook {Y/N)";
}

// After the Y: two empty lines, the news and the pause.
std::string MergedBytes(const std::string& mate) {
  return "\r\n\r\n" + Ln(C().magenta + "OK, " + mate + "'s Data has been added to your Notebook.") +
         "\r\n" + PauseBytes();
}

// The notebook screen in `screen` after `prefix`, up to the merge question;
// checks its first and last lines and returns the first row.
std::string NotebookShown(const std::string& screen, const std::string& prefix,
                          const std::string& mate, const std::string& bloodLine) {
  // The search starts behind the prefix. The prefix itself and the question are checked in the
  // next line, before anything is cut out. Each mismatch returns an empty string, which equals no
  // expected row, so the comparison in the calling test fails.
  std::size_t end = screen.find(AskMergeBytes(mate), prefix.size());
  if (screen.compare(0, prefix.size(), prefix) != 0 || end == std::string::npos) return "";
  std::string shown = screen.substr(prefix.size(), end - prefix.size());
  const std::string head = ClearBytes() + Ln(C().yellow + "     WEAPONS                          SUSPECTS");
  const std::string tail = Ln(C().yellow + "{23} Blood Room Location  (" + bloodLine + ")");
  // The size is tested before it is used in the subtraction: with a text shorter than the last
  // line the unsigned difference would wrap round to a huge position.
  if (shown.rfind(head, 0) != 0 || shown.size() < tail.size() ||
      shown.compare(shown.size() - tail.size(), tail.size(), tail) != 0) {
    return "";
  }
  // Cut from the colour code of the first row up to its line end, without the line end itself.
  std::size_t row = shown.find(C().cyan + "{1}");
  return row == std::string::npos ? "" : shown.substr(row, shown.find("\r\n", row) - row);
}

// Weapons and suspects stand side by side, so the first row shows marks 1 and 12. In the notebook
// string these are the characters at index 0 and 11.
std::string FirstRow(char weaponMark, char suspectMark) {
  return C().cyan + "{1}  Keyboard Cable           " + weaponMark + "  {12} Larry Laserjet  " +
         suspectMark;
}

TEST(TeammateNotebookTest, MergeOnlyAddsMarksAndFillsEmptyCoordinates) {
  const std::string dashes(22, '-');
  struct Case {
    const char* name;
    PlayerRecord mine, mate;
    std::string notebook, vertical, horizontal;  // the caller's afterwards
  };
  // A mark is added only where the caller has a dash. In the first case his marks X-X? meet -XXX
  // and become XXX?: the second place is filled, while his own question mark stays although the
  // teammate has an X there. The coordinates are merged one by one, so the empty vertical takes 3
  // while his horizontal 7 stays. A coordinate of 0 or one that is no number is filled too.
  const Case cases[] = {
      {"marks added, own kept, others left",
       Caller("X-X?" + dashes.substr(4), "", "7 "),
       Mate("-XXX" + dashes.substr(4, 7) + "X" + dashes.substr(12), "3 ", "9 "),
       "XXX?" + dashes.substr(4, 7) + "X" + dashes.substr(12), "3 ", "7 "},
      {"a teammate's dash clears nothing", Caller(std::string(22, 'X'), "10", "0 "),
       Mate(dashes, "2 ", "10"), std::string(22, 'X'), "10", "10"},
      {"zero or text counts as empty", Caller(dashes, "0 ", "ab"), Mate(dashes, "5 ", "6 "),
       dashes, "5 ", "6 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotebookDir nd(c.mine, c.mate);
    std::vector<Step> steps = CheckSteps("3");
    steps.push_back({"{Y/N)", "y"});
    steps.push_back(Continue());
    OpResult r = RunTeamMenu(nd.dir, steps, true, nd.setUp);
    const std::string prefix = CheckPrefix("3");
    // The notebook on the screen must be the teammate's own, as it was before the merge: the blood
    // room line and both marks of the first row are taken from his record and not from the merged
    // result.
    EXPECT_EQ(NotebookShown(r.screen, prefix, "Mate One",
                            gamefiles::Trimmed(c.mate.BloodVertical) + "," +
                                gamefiles::Trimmed(c.mate.BloodHorizontal)),
              FirstRow(c.mate.Notebook[0], c.mate.Notebook[11]));
    EXPECT_TRUE(r.screen.ends_with(AskMergeBytes("Mate One") + MergedBytes("Mate One") +
                                   MenuBytes()));
    PlayerRecord saved = nd.Saved(c.notebook, c.vertical, c.horizontal);
    // The merged data is looked for in both places, in the visit's copy here and in the stored
    // record below. If only the file had it, the next save of the visit would write the old
    // notebook back. The teammate's record must not change at all.
    EXPECT_EQ(r.report, Report(saved));
    std::vector<PlayerRecord> players = nd.dir.Players();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(RecordBytes(players[0]), RecordBytes(saved));
    EXPECT_EQ(RecordBytes(players[1]), RecordBytes(c.mate));
  }
}

TEST(TeammateNotebookTest, DecliningOrChoosingOneselfStillSavesTheVisitSoFar) {
  const std::string notebook = "X" + std::string(21, '-');
  // An X in the first place and a vertical without a horizontal give the caller's notebook a look
  // of its own, so the test can tell on the screen whose notebook was shown.
  PlayerRecord mine = Caller(notebook, "4 ", "");
  PlayerRecord mate = Mate(std::string(22, 'X'), "1 ", "1 ");
  struct Case {
    const char* name;
    std::string number, answer, mateName;
  };
  const Case cases[] = {
      {"declined", "3", "N", "Mate One"},
      {"own slot merged", "1", "Y", "Test Caller"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotebookDir nd(mine, mate);
    std::vector<Step> steps = CheckSteps(c.number);
    steps.push_back({"{Y/N)", c.answer});
    // A declined merge returns to the menu without a pause, so a further key is sent only after a
    // Y.
    if (c.answer == "Y") steps.push_back(Continue());
    OpResult r = RunTeamMenu(nd.dir, steps, true, nd.setUp);
    const bool own = c.number == "1";
    // For the caller's own slot the blood room line reads 4 and a comma with nothing behind it.
    // His first row shows only the weapon mark, while the teammate's shows both.
    EXPECT_EQ(NotebookShown(r.screen, CheckPrefix(c.number), c.mateName, own ? "4," : "1,1"),
              own ? FirstRow('X', '-') : FirstRow('X', 'X'));
    const std::string after = c.answer == "Y" ? MergedBytes(c.mateName) : "\r\n";
    EXPECT_TRUE(r.screen.ends_with(AskMergeBytes(c.mateName) + after + MenuBytes()));
    // One expected record fits both cases. Merging a notebook with itself adds nothing, and
    // declining adds nothing either, yet the date and the position must be those of this visit
    // because the save came before the question.
    PlayerRecord saved = nd.Saved(notebook, "4 ", "");
    EXPECT_EQ(r.report, Report(saved));
    EXPECT_EQ(RecordBytes(nd.dir.Players()[0]), RecordBytes(saved));
  }
}

// While the caller looks at the notebook, a sysop's tool rewrites the file
// in another order: the merge goes into his record where it is now, and the
// teammate's record is left as it is.
TEST(TeammateNotebookTest, TheMergeFollowsTheCallersRecordWhenTheFileChanged) {
  const PlayerRecord mine = Caller(std::string(22, '-'), "", "");
  const PlayerRecord mate = Mate("X" + std::string(21, '-'), "2 ", "3 ");
  NotebookDir nd(mine, mate);
  Step merge("{Y/N)", "Y");
  merge.whileWaiting = [&nd] {
    // The caller's record (saved when the notebook was shown) goes second.
    std::string file = nd.dir.Read("players.dat");
    // The file holds two records, so putting everything after the first in front of it swaps them.
    // The caller moves from record 1 to record 2 while the visit still has 1 as his slot; a merge
    // that trusted that number would overwrite the teammate.
    nd.dir.Write("players.dat", file.substr(PlayerRecord::kSize) + file.substr(0, PlayerRecord::kSize));
  };
  std::vector<Step> steps = CheckSteps("3");
  steps.push_back(merge);
  steps.push_back(Continue());
  OpResult r = RunTeamMenu(nd.dir, steps, true, nd.setUp);
  ASSERT_TRUE(r.visit.finished) << r.visit.failedStep;
  std::vector<PlayerRecord> players = nd.dir.Players();
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(RecordBytes(players[0]), RecordBytes(mate));
  EXPECT_EQ(RecordBytes(players[1]), RecordBytes(nd.Saved("X" + std::string(21, '-'), "2 ", "3 ")));
}

TEST(TeammateNotebookTest, EndsBeforeTheNotebookForABadChoice) {
  const PlayerRecord mine = Caller(std::string(22, '-'), "", "");
  const PlayerRecord mate = Mate(std::string(22, 'X'), "1 ", "1 ");
  const std::string sherlock =
      "\r\n" + Ln(C().red + "Good choice Sherlock?") + "\r\n" + PauseBytes();
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string screen;
    bool saved;  // the caller's record was written first
  };
  const std::string roster = MenuBytes() + ClearBytes() + RosterBytes({{1, "Sleuths"}}, "1");
  // Only the free slot gets a remark and a pause. A number out of range or an empty answer goes
  // back to the menu without a word. The teammate without a player record differs in the files:
  // the caller's record is saved before the teammate is looked up, so that save stands although no
  // notebook follows.
  const Case cases[] = {
      {"wrong password",
       {AtMenu("C"), TeamNumber("1"), Password("nope"), Continue()},
       roster + PasswordBytes("nope") + NoticeBytes(C().bgRed + C().blue, " Password INCORRECT! "),
       false},
      {"an open slot", [] { auto s = CheckSteps("2"); s.push_back(Continue()); return s; }(),
       CheckPrefix("2") + sherlock, false},
      {"a number out of range", CheckSteps("6"), CheckPrefix("6"), false},
      {"no number", CheckSteps(""), CheckPrefix(""), false},
      {"a teammate with no player record", CheckSteps("4"), CheckPrefix("4"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotebookDir nd(mine, mate);
    const std::string before = nd.dir.Read("players.dat");
    OpResult r = RunTeamMenu(nd.dir, c.steps, true, nd.setUp);
    EXPECT_EQ(r.screen, c.screen + MenuBytes());
    // Where nothing was saved, the visit's own record must also be as it was, with its old
    // notebook and coordinates.
    EXPECT_EQ(r.report, Report(c.saved ? nd.Saved(mine.Notebook, "", "") : mine));
    if (c.saved) {
      EXPECT_EQ(RecordBytes(nd.dir.Players()[0]), RecordBytes(nd.Saved(mine.Notebook, "", "")));
    } else {
      EXPECT_TRUE(nd.dir.Read("players.dat") == before);
    }
  }

  // Only members may look.
  NotebookDir nd(mine, mate);
  nd.dir.Write("TEAMS.DAT", TeamFile({Team("Sleuths", "SECRET", 1, {"Mate One", kOpen, kOpen, kOpen, kOpen})}));
  // There is no password step: a caller who is not in the team is turned away right after the team
  // number.
  OpResult r = RunTeamMenu(nd.dir, {AtMenu("C"), TeamNumber("1"), Continue()}, true, nd.setUp);
  EXPECT_EQ(r.screen, MenuBytes() + ClearBytes() + RosterBytes({{1, "Sleuths"}}, "1") + kNotMember +
                          MenuBytes());
}

}  // namespace
}  // namespace sleuther_test
