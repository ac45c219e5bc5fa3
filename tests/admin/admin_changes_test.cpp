// sleuther-admin's changes, each against the files as they stood before
// it: a table of commands with what each must print and the exact files it
// must leave, run once on a quiet game directory and once while a visit
// plays in it (waiting at its menu); and a table of refusals that must
// change nothing at all.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "restart/restart.h"
#include "tests/admin/admin_fixture.h"
#include "tests/support/fake_random.h"

namespace sleuther_test {
namespace {

// The files a change may touch, decoded, so that a case says what it
// changes and everything else must stay byte for byte.
struct Files {
  // Commands count records from 1 and these lists from 0: "record 1" is players[0], note 4 is
  // notes[3].
  std::vector<PlayerRecord> players;
  std::vector<TeamRecord> teams;
  std::vector<MessageRecord> notes;
  // Whole files as text, line ends included.
  std::string fame, lastWinner, day;
};

// The file that a list of records makes: their encodings one after another with nothing between. A
// byte, an order or a number of records that differs therefore shows when it is compared with the
// stored file.
template <typename Record>
std::string EncodedAll(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& r : records) bytes += Encoded(r);
  return bytes;
}

// One command, the exact text it must print, and the edit that turns the decoded files from before
// it into the ones expected after it.
struct Change {
  std::vector<std::string> args;
  std::string said;
  std::function<void(Files&)> change;
  std::string answer = "";  // typed at the question
};

// Keeps both tables in methods, so that a test can run them directly or from inside a visit's
// step. The random source and the typed answers reach a command through settings_.
class AdminChangeTest : public AdminTest {
 protected:
  // Read from the directory on each call, so an expectation starts from what the earlier changes
  // left and not from the fixture. The values stand in the order of the members of Files.
  Files Snapshot() const {
    return {Players(), Teams(), Notes(), dir_.Read("fame.dat"), dir_.Read("lastwin.dat"), dir_.Read("count.dat")};
  }

  // Runs each change on the files as they stand and compares them whole.
  void RunChanges(const std::vector<Change>& changes) {
    for (const Change& c : changes) {
      SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
      Files expected = Snapshot();
      const std::string players = dir_.Read("players.dat"), teams = dir_.Read("TEAMS.DAT"),
                        notes = dir_.Read("MESSAGES.DAT");
      // A record that lost a byte on being decoded and encoded again would make the comparisons
      // below blame the command, so the run stops here first. ASSERT leaves RunChanges only; the
      // calling test goes on.
      ASSERT_EQ(EncodedAll(expected.players), players) << "records read back as they are stored";
      // Edits the expectation before the command runs, so nothing the command writes can find its
      // way into it.
      c.change(expected);
      // The stream lives for one pass of the loop, so settings_ must be pointed at the new one
      // before each command.
      std::istringstream answers(c.answer);
      settings_.answers = &answers;
      Ran ran = Admin(c.args);
      EXPECT_EQ(ran.status, 0) << ran.err;
      EXPECT_EQ(ran.err, "");
      // Compared whole, the question included. For new-season the question and the result share a
      // line, because the line end after "y" is typed and not printed.
      EXPECT_EQ(ran.out, c.said);
      EXPECT_EQ(dir_.Read("players.dat"), EncodedAll(expected.players));
      EXPECT_EQ(dir_.Read("TEAMS.DAT"), EncodedAll(expected.teams));
      EXPECT_EQ(dir_.Read("MESSAGES.DAT"), EncodedAll(expected.notes));
      EXPECT_EQ(dir_.Read("fame.dat"), expected.fame);
      EXPECT_EQ(dir_.Read("lastwin.dat"), expected.lastWinner);
      EXPECT_EQ(dir_.Read("count.dat"), expected.day);
    }
  }

  // A deleted note keeps its record along with its sender and text, so the notes behind it keep
  // their numbers: after note 4 is freed, the sixth note is still notes[5].
  static void Free(MessageRecord& note) {
    note.DaysOnSystem = 0;
    note.Recipient = gamefiles::kFreeMarker;
  }

  // Every command that changes files, in an order in which each finds what
  // it needs: the fixture's players, teams and notes, and one note from a
  // player who was removed long ago.
  std::vector<Change> Changes() {
    // Later cases use the results of earlier ones. The first makes the Jane Roe whom reset and the
    // last notes-delete name, and team 2 has to be Night Owls before its password is drawn, since
    // that message shows the name. A case moved or taken out changes what the others must expect.
    return {
        {{"rename", "jane", "doe", "--to", "Jane", "Roe"},
         "Renamed Jane Doe (record 1) to Jane Roe: 3 team slots and 4 notes changed; the Hall of Fame keeps the old "
         "name.\n",
         [](Files& f) {
           // The message's three team slots are one in the first team and two in the second.
           f.players[0].PlayerName = "Jane Roe";
           f.teams[0].Members[0] = "Jane Roe";
           // "jane doe" in another letter case is another player's slot.
           f.teams[1].Members[1] = f.teams[1].Members[2] = "Jane Roe";
           // Two notes to her and two from her make the four in the message.
           f.notes[0].Recipient = f.notes[2].Recipient = "Jane Roe";
           f.notes[1].Sender = f.notes[3].Sender = "Jane Roe";
         }},
        {{"reset", "Jane Roe"}, "Jane Roe is back in the Foyer with a clean notebook for this mystery.\n",
         [](Files& f) { restart::ResetInvestigation(f.players[0]); }},
        {{"team-rename", "jane's", "other", "--to", "Night", "Owls"}, "Renamed team 2 Jane's Other to Night Owls.\n",
         [](Files& f) { f.teams[1].TeamName = "Night Owls"; }},
        {{"team-password", "Sleuths", "--password", "abc"},
         "Team 1 Sleuths has the password ABC now (shown this once; tell it to the members).\n",
         [](Files& f) { f.teams[0].TeamPassword = "ABC"; }},
        // Drawn: the fake draws give the first character six times.
        {{"team-password", "2"}, "Team 2 Night Owls has the password AAAAAA now (shown this once; tell it to the members).\n",
         [](Files& f) { f.teams[1].TeamPassword = "AAAAAA"; }},
        {{"team-delete", "1"}, "Deleted team 1 Sleuths: 2 members are without it now.\n",
         [](Files& f) {
           // The placeholder replaces the whole record, yet the reserved bytes must survive the
           // deletion, so they are kept aside and put back.
           std::array<std::uint8_t, 32> reserved = f.teams[0].Reserved208;
           f.teams[0] = TeamRecord::Placeholder();
           f.teams[0].Reserved208 = reserved;
           // The message counts two members, but this is the only player record that may change.
           f.players[0].TeamNumber = 0;  // joined team 1 last
         }},
        {{"note-delete", "4"}, "Deleted note 4.\n", [](Files& f) { Free(f.notes[3]); }},
        {{"notes-delete", "--from", "gone", "player"}, "Deleted 1 note from gone player.\n",
         [](Files& f) { Free(f.notes[5]); }},
        {{"notes-delete", "--to", "Jane", "Roe"}, "Deleted 2 notes to Jane Roe.\n",
         [](Files& f) {
           // The rename at the top gave these two their recipient. notes[1], which she sent, must
           // stay.
           Free(f.notes[0]);
           Free(f.notes[2]);
         }},
        {{"new-season", "--keep-fame", "--yes"}, "A new mystery is ready: day 1; the Hall of Fame stays.\n",
         [](Files& f) { NewMysteryOf(f); }},
        {{"new-season"},
         "Start a new season: empty the Hall of Fame and the last winner, and start a new mystery (every player back "
         "in the Foyer with a clean notebook, no teams)? [y/N] A new season is ready: day 1, the Hall of Fame empty, "
         "the players kept.\n",
         [](Files& f) {
           // The case before has already reset the players, teams and day, so this adds nothing
           // new to the expectation; what differs now is the Hall of Fame and the last winner.
           NewMysteryOf(f);
           f.fame = "";
           f.lastWinner = std::string(restart::kNoWinnerYet) + "\r\n";
         },
         "y\n"},
    };
  }

  // What a new mystery does to the files compared here. Notes, the Hall of Fame and the last
  // winner are left out because it keeps them.
  static void NewMysteryOf(Files& f) {
    for (PlayerRecord& p : f.players) {
      // The same function the program uses, so the test shows that each player is reset and the
      // rest of the record kept, not that the reset values themselves are right. It leaves the
      // team alone, hence the next line.
      restart::ResetInvestigation(p);
      p.TeamNumber = 0;
    }
    // However many teams there were, a single placeholder record remains.
    f.teams = {TeamRecord::Placeholder()};
    // The blank before the 1 belongs to the line as restart writes it.
    f.day = " 1\r\n";
  }

  // Has to run before Changes(): it adds the sixth note, which the case for "gone player" deletes,
  // and a winner, so that --keep-fame has lines to keep and the full new season has lines to
  // clear.
  void AddNoteOfARemovedPlayer() {
    dir_.Write("MESSAGES.DAT", dir_.Read("MESSAGES.DAT") + Encoded(Note("Bob Smith", "Gone Player", 4, "Bye")));
    dir_.Write("fame.dat", "Ann Other 12-01-2026 10:00:00 in 4 days.\r\n");
    dir_.Write("lastwin.dat", " Ann Other won the last game on 12-01-2026 at 10:00:00 in 4 days.\r\n");
  }

  void RunRefusals();

  // The fixture's note to all is shown at the start-up.
  static std::vector<Step> StartUpStepsWithTheNoteToAll() {
    // The message steps follow the three opening screens, and a test adds its own step for the
    // menu after them.
    return {{"Press C", "C"}, {"Num Lock is on.", "C"}, {"(East/west)", "C"},
            {"You have a message...", ""}, {"}ontinue.", "C"}, {"End of messages......", "C"}};
  }

  // With this value the drawn password comes out as AAAAAA, which the table expects.
  SequenceRandom random_{{0.0}};
};

TEST_F(AdminChangeTest, EachChangeLeavesExactlyWhatItSays) {
  // Without the fake draws the password in the table could not be known beforehand.
  settings_.random = &random_;
  AddNoteOfARemovedPlayer();
  RunChanges(Changes());
}

// The same changes while a caller sits at the menu of a visit in the same
// directory; the visit then goes on and quits normally.
TEST_F(AdminChangeTest, EachChangeWhileAVisitPlays) {
  settings_.random = &random_;
  AddNoteOfARemovedPlayer();
  std::vector<Step> steps = StartUpStepsWithTheNoteToAll();
  Step atMenu{kMenuPrompt, "Q"};
  // The snapshots are taken inside this call, so whatever the visit wrote while starting up counts
  // as the state before the first change. The captures are by reference, which holds because
  // PlayVisit runs within this test.
  atMenu.whileWaiting = [&] { RunChanges(Changes()); };
  steps.push_back(atMenu);
  steps.push_back({"", ""});
  PlayOptions options;
  // A fixed date and time, so the visit does not depend on the day the test is run.
  options.visit.start = door::LocalTime{2026, 12, 21, 9, 0, 0, 0};
  VisitResult r = PlayVisit(dir_, steps, options);
  // The visit must still get through its steps after its players, teams and notes were changed
  // under it.
  EXPECT_EQ(r.failedStep, "") << r.output;
  EXPECT_TRUE(r.finished);
}

// Mistakes and refusals: one line, a non-zero status, and not one byte of
// any file changed.
void AdminChangeTest::RunRefusals() {
  struct Case {
    std::vector<std::string> args;
    // In this table 2 goes with a command line that is wrong in itself, and its message ends in
    // "(try --help)"; 1 goes with a well-formed command that is refused for its values, the files
    // or the answer.
    int status;
    std::string said;
    // Empty means that the input ends at the question, which must count as a no just as "n" does.
    std::string answer = "";
  };
  // The lengths lie just past their limits: 31 characters for a player's 30, 51 for a team's 50,
  // and the seven letters of "toolong" for a password's 6. JANE'S OTHER must clash with Jane's
  // Other, so names are compared without regard to case.
  const std::vector<Case> cases = {
      {{"rename", "Jane Doe", "--to", "bob smith"}, 1,
       "sleuther-admin: there is already a player named \"bob smith\" (record 4)\n"},
      {{"rename", "Jane Doe", "--to", std::string(31, 'x')}, 1,
       "sleuther-admin: a player's name holds at most 30 characters\n"},
      {{"rename", "Nobody", "--to", "Somebody"}, 1, "sleuther-admin: no player named \"Nobody\" in players.dat\n"},
      {{"rename", "Jane Doe"}, 2, "sleuther-admin: rename needs --to and the new name (try --help)\n"},
      {{"rename", "Jane Doe", "--to"}, 2, "sleuther-admin: --to needs a name (try --help)\n"},
      {{"reset", "Nobody"}, 1, "sleuther-admin: no player named \"Nobody\" in players.dat\n"},
      {{"player", "Nobody"}, 1, "sleuther-admin: no player named \"Nobody\" in players.dat\n"},
      {{"team-delete", "3"}, 1, "sleuther-admin: no team in record 3 of TEAMS.DAT\n"},
      {{"team-delete", "Owls"}, 1, "sleuther-admin: no team named \"Owls\" in TEAMS.DAT\n"},
      {{"team-delete"}, 2, "sleuther-admin: the team's number or name is needed (try --help)\n"},
      {{"team-rename", "1", "--to", "JANE'S OTHER"}, 1,
       "sleuther-admin: record 2 of TEAMS.DAT already has the name \"JANE'S OTHER\"\n"},
      {{"team-rename", "1", "--to", "NOTHING"}, 1,
       "sleuther-admin: NOTHING marks a free team record and cannot be a team's name\n"},
      {{"team-rename", "1", "--to", std::string(51, 'x')}, 1,
       "sleuther-admin: a team's name holds at most 50 characters\n"},
      {{"team-password", "1", "--password", "toolong"}, 1,
       "sleuther-admin: a team's password holds at most 6 characters\n"},
      {{"team-password", "1", "--password", "a b"}, 1,
       "sleuther-admin: a team's password holds letters, digits and signs, no blanks\n"},
      {{"team-password", "1", "--password"}, 2, "sleuther-admin: --password needs a password (try --help)\n"},
      {{"note-delete", "5"}, 1, "sleuther-admin: no note in record 5 of MESSAGES.DAT\n"},
      {{"note-delete", "99"}, 1, "sleuther-admin: no note in record 99 of MESSAGES.DAT\n"},
      {{"note-delete", "0"}, 1, "sleuther-admin: a note's record number is a whole number from 1, not 0\n"},
      {{"note-delete", "two"}, 1, "sleuther-admin: a note's record number is a whole number from 1, not two\n"},
      {{"note-delete"}, 2, "sleuther-admin: the note's record number is needed (try --help)\n"},
      {{"notes-delete"}, 2, "sleuther-admin: notes-delete needs --to NAME or --from NAME (try --help)\n"},
      {{"notes-delete", "--to", "a", "--from", "b"}, 2, "sleuther-admin: --to and --from do not go together (try --help)\n"},
      {{"new-season"}, 1, "sleuther-admin: not confirmed: nothing was changed (answer y, or give --yes)\n", "n\n"},
      {{"new-season"}, 1, "sleuther-admin: not confirmed: nothing was changed (answer y, or give --yes)\n", ""},
      {{"new-season", "--solution"}, 2, "sleuther-admin: --solution does not go with new-season (try --help)\n"},
      {{"teams", "Sleuths"}, 2, "sleuther-admin: unexpected Sleuths (try --help)\n"},
  };
  // The solution and the two grids are here as well, so that a refused new-season cannot have put
  // a new mystery in place unnoticed.
  std::vector<std::string> names = {"players.dat", "TEAMS.DAT", "MESSAGES.DAT", "fame.dat", "lastwin.dat",
                                    "count.dat",   "accuse.dat", "wea.dat",     "sus.dat"};
  std::vector<std::string> before;
  // One reading serves the whole table, since no case may change a byte. A file that does change
  // therefore fails in the later cases too; the first failure points to the cause.
  for (const std::string& name : names) before.push_back(dir_.Read(name));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::istringstream answers(c.answer);
    settings_.answers = &answers;
    Ran ran = Admin(c.args);
    EXPECT_EQ(ran.status, c.status);
    // Only the error text is compared, as new-season has already put its question on standard
    // output when it is refused.
    EXPECT_EQ(ran.err, c.said);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(dir_.Read(names[i]), before[i]) << names[i];
  }
}

// Runs on the fixture's files as they are. The fake draws are not needed, since no expected line
// holds anything drawn.
TEST_F(AdminChangeTest, RefusalsChangeNothing) { RunRefusals(); }

TEST_F(AdminChangeTest, RefusalsChangeNothingWhileAVisitPlays) {
  std::vector<Step> steps = StartUpStepsWithTheNoteToAll();
  Step atMenu{kMenuPrompt, "Q"};
  // The files are first read inside this call, with the visit already at its menu, so its start-up
  // is not mistaken for a change made by a refused command.
  atMenu.whileWaiting = [&] { RunRefusals(); };
  steps.push_back(atMenu);
  VisitResult r = PlayVisit(dir_, steps);
  EXPECT_EQ(r.failedStep, "") << r.output;
  EXPECT_TRUE(r.finished);
}

}  // namespace
}  // namespace sleuther_test
