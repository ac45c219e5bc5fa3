// Names as text and names that follow the player. A name from the drop file
// reaches players.dat, fame.dat, lastwin.dat and both screens without its
// control characters, and stored texts that still hold some are shown
// without them. A name identifies a player on its first 30 characters
// whatever its letter case: team slots, notes, the addressee of a note and
// the teammate whose notebook is looked at.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "door/dropfile.h"
#include "tests/game/messages_visit_run.h"

namespace sleuther_test {
namespace {

using gamefiles::MessageRecord;
using gamefiles::PlayerRecord;
using gamefiles::TeamRecord;

const std::string kOpen = "OPEN";
const char* const kTeamMenu = "  Please Choose a key  ";

TeamRecord Team(const std::string& name, const std::string& password, int16_t id,
                const std::array<std::string, 5>& members) {
  TeamRecord team;
  team.TeamName = name;
  team.TeamPassword = password;
  team.TeamId = id;
  team.Members = members;
  return team;
}

MessageRecord Note(const std::string& to, const std::string& line, const std::string& from) {
  MessageRecord note;
  note.DaysOnSystem = 1;
  note.Recipient = to;
  note.TextLine1 = line;
  note.Sender = from;
  return note;
}

// What must never reach a terminal from the texts below.
const std::vector<std::string> kCommands = {"\x1b[6n", "\x1b]0;", "Name\x07", "owned\x07", "\x1b[5mTeam"};

void ExpectNoCommands(const std::string& screen, const char* which) {
  for (const std::string& command : kCommands) {
    EXPECT_EQ(screen.find(command), std::string::npos) << which << " received the bytes of \""
                                                       << command.substr(1) << "\"";
  }
}

std::vector<Step> Accuse(const std::string& suspect, const std::string& weapon) {
  return {{"<Y/N>", "Y"},           {"}ontinue.", "C"},        {"Suspect --- ", suspect + "\r"},
          {"You are Correct!", ""}, {"}ontinue.", "C"},        {"}ontinue.", "C"},
          {"Weapon --- ", weapon + "\r"}, {"}ontinue.", "CCC"}, {"Returning to bbs", ""}};
}

// A host hands the door a name with escape sequences, a bell, a backspace and
// a delete among code page 437 letters: the caller plays one day and quits,
// and wins the next; the stored name, the Hall of Fame, the last winner and
// both screens (the caller's and the sysop's) carry only its text.
TEST(NamesAsTextTest, ADropFileNameReachesTheFilesAndBothScreensWithoutControls) {
  GameDir dir;
  dir.Write("DOOR.SYS", [] {
    std::string lines;
    for (int n = 1; n <= 20; ++n) {
      if (n == 10) lines += "EVIL\x1b[6n\x1b]0;OWNED\x07 BOB\b\x7f\x8e\r\n";
      else if (n == 19) lines += "60\r\n";
      else if (n == 20) lines += "GR\r\n";
      else lines += "x\r\n";
    }
    return lines;
  }());
  door::DropFileResult drop = door::ReadDropFile(dir.File("DOOR.SYS"));
  ASSERT_TRUE(drop.ok()) << drop.message;
  const std::string name = "Evil[6n]0;owned Bob\x8e";

  PlayOptions quit;
  quit.visit.facts = drop.file.facts;
  quit.visit.withConsole = true;
  quit.visit.hangUpAtEnd = false;
  std::vector<Step> steps = StartUpSteps();
  steps.push_back({kMenuPrompt, "Q"});
  steps.push_back({"Saving Data", ""});
  VisitResult first = PlayVisit(dir, steps, quit);
  ASSERT_TRUE(first.finished) << first.failedStep;
  ASSERT_EQ(dir.Players().size(), 1u);
  EXPECT_EQ(dir.Players()[0].PlayerName, Padded(name, 30));
  EXPECT_NE(first.output.find("Welcome to Sleuther,  " + name), std::string::npos);
  EXPECT_NE(first.consoleOutput.find("Evil[6n]0;owned Bob"), std::string::npos);  // the status row
  ExpectNoCommands(first.output, "the caller");
  ExpectNoCommands(first.consoleOutput, "the console");

  dir.SetSolution("Screwdriver", "Dennis Dell", "Foyer");
  PlayOptions win = quit;
  win.visit.start = {2026, 12, 21, 12, 0, 0, 0};
  steps = StartUpSteps();
  steps.push_back({kMenuPrompt, "M"});
  for (const Step& s : Accuse("Dennis Dell", "Screwdriver")) steps.push_back(s);
  VisitResult second = PlayVisit(dir, steps, win);
  ASSERT_TRUE(second.finished) << second.failedStep;
  EXPECT_EQ(dir.Read("fame.dat"), name + " 12-21-2026 12:00:00 in 5 days.\r\n");
  EXPECT_EQ(dir.Read("lastwin.dat"), name + " won the last game on 12-21-2026 at 12:00:00 in 5 days.\r\n");
  ExpectNoCommands(second.output, "the caller");
  ExpectNoCommands(second.consoleOutput, "the console");
}

// Files written before names were filtered: every screen that shows a stored
// text shows it without its control characters.
TEST(NamesAsTextTest, StoredTextsAreShownWithoutTheirControls) {
  GameDir dir;
  const std::string evil = "Evil\x1b[6nName\x07";
  dir.AddPlayer(MakePlayer("Test Caller", 10, 5));
  PlayerRecord mate = MakePlayer(evil, 2, 2);
  mate.Notebook = "X" + std::string(21, '-');
  dir.AddPlayer(mate);
  dir.Write("TEAMS.DAT", RecordBytes(Team("Bad\x1b]0;owned\x07Team", "", 1, {"Test Caller", evil, kOpen, kOpen, kOpen})) +
                             RecordBytes(Team("Sly\x1b[5mTeam", "", 2, {"Ann", kOpen, kOpen, kOpen, kOpen})));
  dir.Write("MESSAGES.DAT", RecordBytes(Note("All", "\x1b[6nline one\x07", evil)));
  dir.Write("fame.dat", evil + " 12-01-2026 10:00:00 in 3 days.\r\n");
  dir.Write("lastwin.dat", evil + " won the last game on 12-01-2026 at 10:00:00 in 3 days.\r\n");

  const std::vector<Step> steps = {
      {"Press C", "C"}, {"Num Lock is on.", "C"}, {"(East/west)", "C"},
      {"You have a message...", ""}, {"}ontinue.", "C"}, {"End of messages......", "C"},
      {kMenuPrompt, "O"}, {"}ontinue.", "C"},
      {kMenuPrompt, "F"}, {"}ontinue.", "C"},
      {kMenuPrompt, "L"}, {"ENTER/RETURN ", "\r"},
      {kMenuPrompt, "C"}, {kTeamMenu, "T"}, {"}ontinue.", "C"},
      {kTeamMenu, "J"}, {"team NUMBER ", "2\r"}, {"PASSWORD ", "\r"}, {"}ontinue.", "C"},
      {kTeamMenu, "C"}, {"team NUMBER ", "1\r"}, {"PASSWORD ", "\r"}, {"}ontinue.", "C"},
      {"player NUMBER ", "2\r"}, {"{Y/N)", "Y"}, {"}ontinue.", "C"},
      {kTeamMenu, "Q"}, {kMenuPrompt, "Q"}, {"Saving Data", ""}};
  PlayOptions options;
  options.visit.withConsole = true;
  options.visit.hangUpAtEnd = false;
  VisitResult r = PlayVisit(dir, steps, options);
  ASSERT_TRUE(r.finished) << r.failedStep;
  ExpectNoCommands(r.output, "the caller");
  ExpectNoCommands(r.consoleOutput, "the console");
  const door::ColourCodes& c = AnsiCodes();
  const std::string shown = "Evil[6nName";
  const std::string expected[] = {
      c.magenta + shown + " won the last game",                 // start-up
      c.green + "[6nline one",                                  // the note
      "FROM: " + c.yellow + shown,
      "Other Players\r\n" + c.yellow + "Test Caller",           // O (and L)
      c.yellow + shown + std::string(17, ' ') + "\r\n",
      c.yellow + shown + " 12-01-2026",                         // F
      c.yellow + "Bad]0;ownedTeam\r\n" + c.green + "Test Caller" + c.yellow + "/" + c.green + shown,  // T
      " 1. " + c.green + "Bad]0;ownedTeam",                     // the roster
      "a member of team " + c.magenta + "Sly[5mTeam",           // J
      " Bad]0;ownedTeam ",                                      // C: the team's line, the members
      "2. " + c.yellow + shown,
      "Would you like to add " + shown + "'s data",
      "OK, " + shown + "'s Data has been added",
  };
  for (const std::string& text : expected) {
    EXPECT_NE(r.output.find(text), std::string::npos) << "not shown: " << text;
  }
  // The teammate was found by his stored name, control bytes and all.
  EXPECT_EQ(dir.Players()[0].Notebook, "X" + std::string(21, '-'));
}

// --- Letter case ---------------------------------------------------------------

// A player's stored spellings may differ in letter case from the name the
// host writes today (older records, a sysop's tool), and names longer than a
// field are stored cut: the player is the same player.
TEST(NameCaseTest, APlayerIsKnownWhateverTheLetterCaseAndOnThirtyCharacters) {
  const std::string longName = "Test Caller With A Name Longer Than Thirty";  // as the host writes it
  const std::string longStored = longName.substr(0, 30);
  struct Case {
    const char* name;
    std::string caller;                 // the drop file's name
    std::vector<TeamRecord> teams;
    std::vector<std::string> players;   // stored names, each with an X in mark 1
    std::vector<MessageRecord> notes;
    void (*op)(game::Visit&);
    std::vector<Step> steps;
    std::string shows;                  // on the caller's screen
    std::string slot;                   // afterwards in team 1 slot 2 ("" = not looked at)
  };
  const Case cases[] = {
      {"joining a team that holds the caller in capitals", "Test Caller",
       {Team("Sleuths", "", 1, {"Ann", "TEST CALLER", kOpen, kOpen, kOpen})}, {}, {}, game::TeamMenu,
       {{kTeamMenu, "J"}, {"team NUMBER ", "1\r"}, {"}ontinue.", "C"}, {kTeamMenu, "Q"}},
       " Sorry, you are already a member of this team. ", "TEST CALLER"},
      {"leaving a team that holds the caller in small letters", "Test Caller",
       {Team("Sleuths", "", 1, {"Ann", "test caller", kOpen, kOpen, kOpen})}, {}, {}, game::TeamMenu,
       {{kTeamMenu, "L"}, {"team NUMBER ", "1\r"}, {"PASSWORD ", "\r"}, {"}ontinue.", "C"}, {kTeamMenu, "Q"}},
       "You are now no longer a member of team ", kOpen},
      {"a long name in a team slot, cut to 30", longName,
       {Team("Sleuths", "", 1, {"Ann", longStored, kOpen, kOpen, kOpen})}, {}, {}, game::TeamMenu,
       {{kTeamMenu, "L"}, {"team NUMBER ", "1\r"}, {"PASSWORD ", "\r"}, {"}ontinue.", "C"}, {kTeamMenu, "Q"}},
       "You are now no longer a member of team ", kOpen},
      {"a player called Open is no member of the open slots", "Open",
       {Team("Sleuths", "", 1, {"Ann", kOpen, kOpen, kOpen, kOpen})}, {}, {}, game::TeamMenu,
       {{kTeamMenu, "J"}, {"team NUMBER ", "1\r"}, {"PASSWORD ", "\r"}, {"}ontinue.", "C"}, {kTeamMenu, "Q"}},
       "You are now a member of team ", "Open"},
      {"a teammate stored in other letters than his slot", "Test Caller",
       {Team("Sleuths", "", 1, {"tEST cALLER", "MATE ONE", kOpen, kOpen, kOpen})}, {"Test Caller", "Mate One"},
       {}, game::TeamMenu,
       {{kTeamMenu, "C"}, {"team NUMBER ", "1\r"}, {"PASSWORD ", "\r"}, {"}ontinue.", "C"},
        {"player NUMBER ", "2\r"}, {"{Y/N)", "N"}, {kTeamMenu, "Q"}},
       "Would you like to add MATE ONE's data", ""},
      {"notes to the caller in any letters, and to a long name cut to 30", longName, {}, {},
       {Note("TEST CALLER WITH A NAME LONGER", "one", "Ann"), Note("Test Caller", "not him", "Ann"),
        Note("test caller with a name longer", "two", "Ann")},
       game::CheckMessages, {{"}ontinue.", "C"}, {"}ontinue.", "C"}, {"End of messages", "C"}},
       "one", ""},
      {"an addressee typed in other letters", "Test Caller", {}, {"Test Caller", "Mate One"}, {},
       game::LeaveMessage, {{"ENTER/RETURN ", "mATE oNE\r"}, {"\x1b[78D", "hi\r\r\r"}, {"{Y/N}", "N"}},
       "TO: ", ""},
      // The answer is taken as typed: no record's name ends in a blank.
      {"an addressee typed with a blank after it", "Test Caller", {}, {"Test Caller", "Mate One"}, {},
       game::LeaveMessage, {{"ENTER/RETURN ", "Mate One \r"}, {"}ontinue.", "C"}},
       "I can't find that Player in the mansion anywhere?", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    std::string teams;
    for (const TeamRecord& team : c.teams) teams += RecordBytes(team);
    dir.Write("TEAMS.DAT", teams);
    for (const std::string& player : c.players) {
      PlayerRecord record = MakePlayer(player, 3, 3);
      record.Notebook = "X" + std::string(21, '-');
      dir.AddPlayer(record);
    }
    std::string notes;
    for (const MessageRecord& note : c.notes) notes += RecordBytes(note);
    dir.Write("MESSAGES.DAT", notes);
    OpRun run;
    run.visit.facts.name = c.caller;
    run.op = c.op;
    OpResult r = RunOp(dir, c.steps, run);
    ASSERT_TRUE(r.visit.finished) << r.visit.failedStep;
    EXPECT_NE(r.screen.find(c.shows), std::string::npos) << r.screen;
    if (!c.slot.empty()) {
      EXPECT_EQ(gamefiles::Trimmed(DecodeAt<TeamRecord>(dir.Read("TEAMS.DAT"), 1).Members[1]), c.slot);
    }
    if (c.op == game::CheckMessages) {
      // Only the two notes for him, in record order.
      std::size_t one = r.screen.find("one"), two = r.screen.find("two");
      EXPECT_TRUE(one != std::string::npos && two != std::string::npos && one < two) << r.screen;
      EXPECT_EQ(r.screen.find("not him"), std::string::npos);
    }
  }
}

// The returning player of an older record in capitals joins a team one day;
// his save writes his name as the host gives it now, and the next day he is
// still the member who can leave.
TEST(NameCaseTest, AMemberStaysAMemberAfterASaveChangesTheLetters) {
  GameDir dir;
  dir.AddPlayer(MakePlayer("TEST CALLER", 10, 5, "12-19-2026"));
  dir.Write("TEAMS.DAT", RecordBytes(Team("Sleuths", "", 1, {"Ann", kOpen, kOpen, kOpen, kOpen})));
  PlayOptions options;
  options.visit.hangUpAtEnd = false;
  std::vector<Step> join = StartUpSteps();
  const std::vector<Step> joinSteps = {{kMenuPrompt, "C"},  {kTeamMenu, "J"},   {"team NUMBER ", "1\r"},
                                       {"PASSWORD ", "\r"}, {"}ontinue.", "C"}, {kTeamMenu, "Q"},
                                       {kMenuPrompt, "Q"},  {"Saving Data", ""}};
  join.insert(join.end(), joinSteps.begin(), joinSteps.end());
  VisitResult first = PlayVisit(dir, join, options);
  ASSERT_TRUE(first.finished) << first.failedStep;
  ASSERT_EQ(dir.Players().size(), 1u);
  EXPECT_EQ(gamefiles::Trimmed(dir.Players()[0].PlayerName), "Test Caller");

  options.visit.start = {2026, 12, 21, 12, 0, 0, 0};
  std::vector<Step> leave = StartUpSteps();
  const std::vector<Step> leaveSteps = {{kMenuPrompt, "C"},  {kTeamMenu, "L"},   {"team NUMBER ", "1\r"},
                                        {"PASSWORD ", "\r"}, {"}ontinue.", "C"}, {kTeamMenu, "Q"},
                                        {kMenuPrompt, "Q"},  {"Saving Data", ""}};
  leave.insert(leave.end(), leaveSteps.begin(), leaveSteps.end());
  VisitResult second = PlayVisit(dir, leave, options);
  ASSERT_TRUE(second.finished) << second.failedStep;
  EXPECT_NE(second.output.find("You are now no longer a member of team "), std::string::npos);
  EXPECT_EQ(DecodeAt<TeamRecord>(dir.Read("TEAMS.DAT"), 1).Members,
            (std::array<std::string, 5>{Padded("Ann", 30), Padded(kOpen, 30), Padded(kOpen, 30),
                                        Padded(kOpen, 30), Padded(kOpen, 30)}));
}

}  // namespace
}  // namespace sleuther_test
