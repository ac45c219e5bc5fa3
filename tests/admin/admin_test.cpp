// sleuther-admin's commands against a game directory: the player list as a
// table and as JSON (read back), another visit today, a player removed,
// the state of the mystery, the errors a sysop can make, and files held by
// another program.
#include "admin/admin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gamefiles/locked_file.h"
#include "gamefiles/records.h"
#include "tests/admin/admin_fixture.h"
#include "tests/support/json_reader.h"

namespace sleuther_test {
namespace {

using namespace std::string_literals;

TEST_F(AdminTest, ListsThePlayersAsATable) {
  Ran ran = Admin({"players"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  // Padding counts characters, not bytes: José Müller is 11 characters but 13 bytes in UTF-8, and
  // the date still starts in the same column. The arrow is code page 437's picture for byte 1B.
  // Jane holds two slots of team 2, yet the team is listed once for her.
  const std::vector<std::string> shown = {
      "   1 Jane Doe                       12-21-2026 today (6, 5) Dining Room       3/22  (3, 4)     1 Sleuths, 2 Jane's Other\n",
      "   2 Jos\u00e9 M\u00fcller                    12-19-2026       (2, 2) hallway           0/22  -          -\n",
      "   3 Evil\u2190[2J Guy                   never            (0, 0)                   0/22  -          -\n",
      "   4 Bob Smith                      12-21-2026 today (10, 5) Foyer            0/22  -          1 Sleuths\n",
      "4 players.\n",
  };
  // Each line is searched for on its own, so neither the heading nor the order of the lines is
  // checked here.
  for (const std::string& line : shown) EXPECT_NE(ran.out.find(line), std::string::npos) << line << ran.out;
  EXPECT_EQ(ran.out.find('\x1b'), std::string::npos) << "a name must not reach the terminal as a control sequence";
  // The teams in the last column are read from records that also hold this password.
  EXPECT_EQ(ran.out.find("SECRET"), std::string::npos);
}

TEST_F(AdminTest, ListsThePlayersAsJsonThatReadsBack) {
  Ran ran = Admin({"players", "--json"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  JsonValue json;
  std::string error;
  ASSERT_TRUE(JsonReader::Read(ran.out, json, error)) << error << "\n" << ran.out;
  const JsonValue& players = json["players"];
  // Stops the test on a wrong count, before the lines below index into the array.
  ASSERT_EQ(players.items.size(), 4u);

  const JsonValue& jane = players[0];
  // Record numbers count from 1 and the array from 0, so players[0] is record 1.
  EXPECT_EQ(jane["record"].number, 1);
  EXPECT_EQ(jane["name"].text, "Jane Doe");
  EXPECT_EQ(jane["lastVisit"].text, "2026-12-21") << "ISO 8601; the file keeps MM-DD-YYYY";
  EXPECT_TRUE(jane["playedToday"].boolean);
  EXPECT_EQ(jane["vertical"].number, 6);
  EXPECT_EQ(jane["horizontal"].number, 5);
  EXPECT_EQ(jane["room"].text, "Dining Room");
  EXPECT_EQ(jane["notebook"].text, "X---------X-X---------");
  // The marks stand at positions 0, 10 and 12 of the notebook string, and the names come out in
  // that order.
  ASSERT_EQ(jane["marked"].items.size(), 3u);
  EXPECT_EQ(jane["marked"][0].text, "Keyboard Cable");
  EXPECT_EQ(jane["marked"][1].text, "BFH");
  EXPECT_EQ(jane["marked"][2].text, "Katie Keyboard");
  // The blood room's coordinates are text, as the record stores them, while the player's own
  // position above is given as numbers.
  EXPECT_EQ(jane["bloodRoom"]["vertical"].text, "3");
  EXPECT_EQ(jane["bloodRoom"]["horizontal"].text, "4");
  EXPECT_EQ(jane.members.count("teamNumber"), 0u) << "the stored TeamNumber names no team reliably";
  ASSERT_EQ(jane["teams"].items.size(), 2u);
  EXPECT_EQ(jane["teams"][1]["record"].number, 2);
  EXPECT_EQ(jane["teams"][1]["name"].text, "Jane's Other");

  EXPECT_EQ(players[1]["name"].text, "Jos\u00e9 M\u00fcller") << "code page 437 becomes UTF-8";
  EXPECT_FALSE(players[1]["playedToday"].boolean);
  EXPECT_EQ(players[1]["room"].text, "hallway");
  // Only Jane's record was given a blood room in SetUp; for the others the value is null, where
  // the table prints a dash.
  EXPECT_TRUE(players[1]["bloodRoom"].IsNull());
  EXPECT_EQ(players[2]["name"].text, "Evil\x1b[2J Guy") << "JSON keeps the name exactly, escaped";
  EXPECT_TRUE(players[2]["lastVisit"].IsNull());
  // Position (0, 0) of a player who never visited is no room at all, which differs from the
  // hallway of record 2.
  EXPECT_TRUE(players[2]["room"].IsNull());
  EXPECT_EQ(players[3]["teams"].items.size(), 1u);
}

TEST_F(AdminTest, EmptyPlayerFile) {
  // A file of zero bytes is a valid list without players and no error. The JSON form must still
  // hold an array, so that a program reading it can loop over the players without a special case.
  dir_.Write("players.dat", "");
  EXPECT_EQ(Admin({"players"}).out, "No players yet.\n");
  JsonValue json;
  std::string error;
  ASSERT_TRUE(JsonReader::Read(Admin({"players", "--json"}).out, json, error)) << error;
  EXPECT_EQ(json["players"].kind, JsonValue::Kind::Array);
  EXPECT_TRUE(json["players"].items.empty());
}

// The cases run in turn on the same player file, and a change made by one is still there for the
// next.
TEST_F(AdminTest, PlayAgainToday) {
  struct Case {
    // The words of the name as separate arguments. The tool joins them, so a sysop needs no quotes
    // around a name of two words.
    std::vector<std::string> name;
    std::size_t record;  // 1-based; 0: nothing may change
    std::string said;
  };
  // The name is found without regard to letter case or trailing blanks, and it may be typed in
  // UTF-8 although the file holds code page 437. The answer shows the name as the record spells
  // it: bob SMITH becomes Bob Smith. A player who has not played today is no error, so those cases
  // also end with status 0.
  const std::vector<Case> cases = {
      {{"Jane Doe"}, 1, "Jane Doe may play again today (the visit of 12-21-2026 no longer counts).\n"},
      {{"bob", "SMITH"}, 4, "Bob Smith may play again today (the visit of 12-21-2026 no longer counts).\n"},
      {{"Jos\u00e9 M\u00fcller"}, 0, "Jos\u00e9 M\u00fcller has not played today (last visit 12-19-2026): nothing to change.\n"},
      // Typed with its escape byte, or copied from the table's symbols.
      {{"evil\x1b[2j guy   "}, 0, "Evil\u2190[2J Guy has not played yet: nothing to change.\n"},
      {{"Evil\u2190[2J", "Guy"}, 0, "Evil\u2190[2J Guy has not played yet: nothing to change.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    // Read anew for each case: the first case has already blanked Jane's date when the second one
    // starts, so a single copy from before the loop would not match.
    std::string before = dir_.Read("players.dat");
    std::vector<std::string> args = {"play-again"};
    args.insert(args.end(), c.name.begin(), c.name.end());
    Ran ran = Admin(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, c.said);
    std::string after = dir_.Read("players.dat");
    // Checked first, because substr throws when its start lies beyond the end of the string.
    ASSERT_EQ(after.size(), before.size());
    if (c.record == 0) {
      EXPECT_EQ(after, before);
      continue;
    }
    // Only the date of that one record changed, to blanks.
    std::size_t at = (c.record - 1) * PlayerRecord::kSize;
    // The date is the first field of a record and takes 10 bytes. For Bob, record 4, at is 3 *
    // kSize, and the ten bytes from there must be blanks.
    EXPECT_EQ(after.substr(at, 10), std::string(10, ' '));
    // Cuts the same ten bytes out of both copies and compares all the rest, so a change to another
    // field or another record would fail here.
    EXPECT_EQ(after.substr(0, at) + after.substr(at + 10), before.substr(0, at) + before.substr(at + 10));
  }
}

TEST_F(AdminTest, RemoveAPlayerKeepingOrRemovingTheNotesToThem) {
  struct Case {
    bool removeNotes;
    std::string said;
  };
  // Three slots are one in team 1 and two in team 2; the slot with jane doe is not counted. The
  // two notes are records 1 and 3, whose recipients differ in letter case. So notes are matched
  // without regard to case, but team slots by the exact name.
  const std::vector<Case> cases = {
      {false, "Removed Jane Doe (record 1): 3 team slots opened, 2 notes to them kept.\n"},
      {true, "Removed Jane Doe (record 1): 3 team slots opened, 2 notes to them removed.\n"},
  };
  // Each case removes the same player, so all three files are kept here and written back at the
  // start of every round.
  const std::string players = dir_.Read("players.dat"), teams = dir_.Read("TEAMS.DAT"),
                    notes = dir_.Read("MESSAGES.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    dir_.Write("players.dat", players);
    dir_.Write("TEAMS.DAT", teams);
    dir_.Write("MESSAGES.DAT", notes);
    // Typed in capitals on purpose. The slots that are opened hold Jane Doe, so the tool has to
    // compare them with the name found in the record and not with the one typed.
    std::vector<std::string> args = {"remove", "JANE DOE"};
    if (c.removeNotes) args.push_back("--remove-notes");
    Ran ran = Admin(args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, c.said);

    // The other records, unchanged and in their order, one place up.
    EXPECT_EQ(dir_.Read("players.dat"), players.substr(PlayerRecord::kSize));

    // Every slot that held her is open; a slot with her name in another
    // letter case is another player's, as the game's membership test says.
    std::vector<TeamRecord> after = Teams();
    ASSERT_EQ(after.size(), 2u);
    std::vector<std::string> first;
    // Trimmed on both sides of the comparison's meaning: a slot read back from the file may carry
    // padding that the expected names don't have.
    for (const std::string& slot : after[0].Members) first.push_back(gamefiles::Trimmed(slot));
    // Bob stays in the second slot. A slot is opened where it stands, and the members after it
    // don't move up.
    EXPECT_EQ(first, (std::vector<std::string>{"OPEN", "Bob Smith", "OPEN", "OPEN", "OPEN"}));
    EXPECT_EQ(gamefiles::Trimmed(after[1].Members[0]), "jane doe");
    EXPECT_EQ(gamefiles::Trimmed(after[1].Members[1]), "OPEN");
    EXPECT_EQ(gamefiles::Trimmed(after[1].Members[2]), "OPEN");
    // The rest of the team record has to survive the rewrite, including the password, which no
    // command shows.
    EXPECT_EQ(gamefiles::Trimmed(after[1].TeamPassword), "SECRET");
    EXPECT_EQ(after[1].TeamId, 2);

    std::vector<MessageRecord> left = Notes();
    ASSERT_EQ(left.size(), 5u) << "notes are freed in place, never moved";
    // Indexes 0 and 2 are records 1 and 3, the two notes to Jane.
    for (std::size_t n : {0u, 2u}) {
      EXPECT_EQ(left[n].IsFree(), c.removeNotes) << "note " << n + 1;
      // A freed note has its days set to 0. A kept one still has the 2 or 3 days that SetUp gave
      // it.
      EXPECT_EQ(left[n].DaysOnSystem, c.removeNotes ? 0 : (n == 0 ? 2 : 3));
    }
    // A note to all, a note she wrote, and a free record stay as they were.
    EXPECT_EQ(dir_.Read("MESSAGES.DAT").substr(MessageRecord::kSize, MessageRecord::kSize),
              notes.substr(MessageRecord::kSize, MessageRecord::kSize));
    // From the start of record 4 to the end of the file, which takes in Bob's note and the free
    // record 5.
    EXPECT_EQ(dir_.Read("MESSAGES.DAT").substr(3 * MessageRecord::kSize), notes.substr(3 * MessageRecord::kSize));
  }
}

// Bob is in team 1 of the fixture, so the files are deleted first to get a count of 0. A missing
// team or note file counts as empty even with --remove-notes, and the removal must not create it.
TEST_F(AdminTest, RemoveWorksWithoutTeamOrNoteFiles) {
  fs::remove(dir_.File("TEAMS.DAT"));
  fs::remove(dir_.File("MESSAGES.DAT"));
  Ran ran = Admin({"remove", "Bob", "Smith", "--remove-notes"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "Removed Bob Smith (record 4): 0 team slots opened, 0 notes to them removed.\n");
  EXPECT_EQ(Players().size(), 3u);
  EXPECT_FALSE(fs::exists(dir_.File("TEAMS.DAT")));
  EXPECT_FALSE(fs::exists(dir_.File("MESSAGES.DAT")));
}

TEST_F(AdminTest, ShowsTheMysteryAndTheSolutionOnlyWhenAsked) {
  // The lines end in CR LF, and the winner's line below starts with a blank. None of this may
  // reach the output, which is compared character for character.
  dir_.Write("fame.dat", "Ann Other 12-01-2026 10:00:00 in 4 days.\r\nHouse Detective 12-10-2026 04:05:00\r\n");
  dir_.Write("lastwin.dat", " The House Detective won the last game on 12-10-2026 at 04:05:00 in 9 days.\r\n");
  // The day is written with a leading blank and shown without it.
  dir_.SetDay(" 5");
  Ran ran = Admin({"mystery"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // The tool prints the resolved path. Comparing with the plain path would fail wherever the
  // temporary directory is reached through a symbolic link.
  EXPECT_EQ(ran.out, "Game directory: " + fs::canonical(dir_.path()).string() +
                         "\n"
                         "Day of the mystery: 5\n"
                         "Last winner: The House Detective won the last game on 12-10-2026 at 04:05:00 in 9 days.\n"
                         "\n"
                         "Teams:\n"
                         "  1 Sleuths: Jane Doe, Bob Smith (3 slots open)\n"
                         "  2 Jane's Other: jane doe, Jane Doe, Jane Doe (2 slots open)\n"
                         "\n"
                         "Hall of Fame:\n"
                         "  Ann Other 12-01-2026 10:00:00 in 4 days.\n"
                         "  House Detective 12-10-2026 04:05:00\n");
  // The fixture's first note also holds the word Kitchen, so this check relies on the mystery
  // command not printing any text of the notes.
  for (const char* answer : {"Screwdriver", "Dennis Dell", "Kitchen"}) {
    EXPECT_EQ(ran.out.find(answer), std::string::npos) << answer;
  }
  ran = Admin({"mystery", "--solution"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // The leading line break makes sure that Solution: starts a line of its own after the rest of
  // the output.
  EXPECT_NE(ran.out.find("\nSolution:\n"
                         "  Murder weapon: Screwdriver\n"
                         "  Murderer:      Dennis Dell\n"
                         "  Murder room:   Kitchen\n"),
            std::string::npos)
      << ran.out;

  // A fresh mystery: only the placeholder, nobody in the Hall of Fame.
  dir_.Write("TEAMS.DAT", Encoded(TeamRecord::Placeholder()));
  // With the placeholder as the only team record, the list says none: a placeholder in the file is
  // not counted as a team.
  dir_.Write("fame.dat", "");
  ran = Admin({"mystery"});
  EXPECT_NE(ran.out.find("Teams:\n  none\n\nHall of Fame:\n  nobody yet\n"), std::string::npos) << ran.out;
}

TEST_F(AdminTest, ShowsOnePlayerInFull) {
  Ran ran = Admin({"player", "JANE", "doe"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // The notebook is printed in two columns of 11, the first half of the string on the left and the
  // second on the right. Position 10 is BFH at the bottom left; position 12 is Katie Keyboard,
  // second on the right. The waiting notes include the one to JANE DOE but not the one to All.
  EXPECT_EQ(ran.out,
            "Player 1: Jane Doe\n"
            "Last visit: 12-21-2026 today\n"
            "Position:   (6, 5) Dining Room, last move North\n"
            "Blood room: (3, 4)\n"
            "Teams:      1 Sleuths, 2 Jane's Other\n"
            "Notebook:   3 of 22 marked\n"
            "  [X] Keyboard Cable            [ ] Larry Laserjet\n"
            "  [ ] Chip Puller               [X] Katie Keyboard\n"
            "  [ ] Soldering Iron            [ ] Peter Procom\n"
            "  [ ] Coprocessor Removal Tool  [ ] Quigly Quantum\n"
            "  [ ] Hard Disk                 [ ] Cory Cumulus\n"
            "  [ ] IBM A/T Case              [ ] Eliza Epson\n"
            "  [ ] Screwdriver               [ ] Tommy Toshiba\n"
            "  [ ] Rom Inserter              [ ] Dennis Dell\n"
            "  [ ] Shorted out Power Cord    [ ] Veronica Vax\n"
            "  [ ] Mac CRT Discharger        [ ] Diane Dec\n"
            "  [X] BFH                       [ ] Snidely Sysdyne\n"
            "Notes waiting: 2 (record 1 from Bob Smith, record 3 from Bob Smith)\n");
  JsonValue json;
  std::string error;
  ran = Admin({"player", "Jane Doe", "--json"});
  ASSERT_TRUE(JsonReader::Read(ran.out, json, error)) << error << "\n" << ran.out;
  EXPECT_EQ(json["lastVisit"].text, "2026-12-21");
  ASSERT_EQ(json["notesWaiting"].items.size(), 2u);
  // The record number is the place in the note file, not a count of the player's own notes: her
  // second note is record 3, since record 2 is the one to All.
  EXPECT_EQ(json["notesWaiting"][1]["record"].number, 3);
  EXPECT_EQ(json["notesWaiting"][1]["from"].text, "Bob Smith");
  EXPECT_EQ(json["teams"].items.size(), 2u);
}

TEST_F(AdminTest, ListsTeamsAndNotesAsTablesAndJson) {
  Ran ran = Admin({"teams"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // Open slots are only counted, so the last column holds names of members and never the word
  // OPEN. A name that stands in two slots is printed twice here, as each slot is listed.
  EXPECT_EQ(ran.out,
            "   # Team                                               Open Members\n"
            "   1 Sleuths                                            3    Jane Doe, Bob Smith\n"
            "   2 Jane's Other                                       2    jane doe, Jane Doe, Jane Doe\n"
            "2 teams.\n");
  EXPECT_EQ(ran.out.find("SECRET"), std::string::npos) << "passwords are never shown";
  JsonValue json;
  std::string error;
  ran = Admin({"teams", "--json"});
  ASSERT_TRUE(JsonReader::Read(ran.out, json, error)) << error << "\n" << ran.out;
  ASSERT_EQ(json["teams"].items.size(), 2u);
  EXPECT_EQ(json["teams"][0]["record"].number, 1);
  EXPECT_EQ(json["teams"][0]["members"][1].text, "Bob Smith");
  // Team 1 has five slots, two of them taken, which leaves 3.
  EXPECT_EQ(json["teams"][0]["openSlots"].number, 3);
  EXPECT_EQ(ran.out.find("SECRET"), std::string::npos);

  ran = Admin({"notes"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // The fifth record is free, so it gets no line and the total is 4. The recipient is printed in
  // the letter case of the record.
  EXPECT_EQ(ran.out,
            "    # To                             From                           Days First line\n"
            "    1 Jane Doe                       Bob Smith                      2    See you in the Kitchen\n"
            "    2 All                            Jane Doe                       1    Hello everyone\n"
            "    3 JANE DOE                       Bob Smith                      3    Again\n"
            "    4 Bob Smith                      Jane Doe                       1    Hi Bob\n"
            "4 notes.\n");
  ran = Admin({"notes", "--json"});
  // Starts from an empty value, so that nothing left from the teams document can satisfy the
  // checks on the notes.
  json = JsonValue{};
  ASSERT_TRUE(JsonReader::Read(ran.out, json, error)) << error << "\n" << ran.out;
  ASSERT_EQ(json["notes"].items.size(), 4u) << "the free record is no note";
  // The last entry is record 4. The free record comes after it in the file, so it leaves no gap in
  // the numbers.
  EXPECT_EQ(json["notes"][3]["record"].number, 4);
  EXPECT_EQ(json["notes"][3]["to"].text, "Bob Smith");
  EXPECT_EQ(json["notes"][3]["from"].text, "Jane Doe");
  EXPECT_EQ(json["notes"][3]["daysOnSystem"].number, 1);
  EXPECT_EQ(json["notes"][3]["firstLine"].text, "Hi Bob");

  // A fresh mystery's files.
  dir_.Write("TEAMS.DAT", Encoded(TeamRecord::Placeholder()));
  // Unlike the team file, which keeps its placeholder, the note file of a fresh mystery is empty.
  // Both commands then print one plain sentence without a heading.
  dir_.Write("MESSAGES.DAT", "");
  EXPECT_EQ(Admin({"teams"}).out, "No teams.\n");
  EXPECT_EQ(Admin({"notes"}).out, "No notes.\n");
  json = JsonValue{};
  ASSERT_TRUE(JsonReader::Read(Admin({"notes", "--json"}).out, json, error)) << error;
  EXPECT_TRUE(json["notes"].items.empty());
}

// Nothing in this test sets the day; the 5 comes from the directory as GameDir builds it.
TEST_F(AdminTest, ShowsTheMysteryAsJson) {
  dir_.Write("fame.dat", "Ann Other 12-01-2026 10:00:00 in 4 days.\r\n");
  Ran ran = Admin({"mystery", "--json"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  JsonValue json;
  std::string error;
  ASSERT_TRUE(JsonReader::Read(ran.out, json, error)) << error << "\n" << ran.out;
  EXPECT_EQ(json["day"].number, 5);
  EXPECT_EQ(json["teams"].items.size(), 2u);
  EXPECT_EQ(json["hallOfFame"][0].text, "Ann Other 12-01-2026 10:00:00 in 4 days.");
  // The key itself must be absent. A null solution would not do.
  EXPECT_EQ(json.members.count("solution"), 0u);
  // Searches the raw text and not the parsed value, so an answer would be found under whatever key
  // it stood.
  for (const char* answer : {"Screwdriver", "Dennis Dell", "Kitchen"}) {
    EXPECT_EQ(ran.out.find(answer), std::string::npos) << answer;
  }
  json = JsonValue{};
  ASSERT_TRUE(JsonReader::Read(Admin({"mystery", "--json", "--solution"}).out, json, error)) << error;
  EXPECT_EQ(json["solution"]["weapon"].text, "Screwdriver");
  EXPECT_EQ(json["solution"]["murderer"].text, "Dennis Dell");
  EXPECT_EQ(json["solution"]["room"].text, "Kitchen");
}

// Every mistake is one line on standard error and a non-zero status, and
// nothing in the game directory changes.
TEST_F(AdminTest, MistakesAreOneClearLine) {
  // An existing directory without a sleuther.cfg. The path to missing inside it gives the other
  // case, a directory that does not exist.
  TempDir elsewhere;
  struct Case {
    std::vector<std::string> args;
    // 2 when the command line itself is wrong, such as an unknown command or option; 1 when it can
    // be understood but the work fails. So remove without a name gives 2, but remove with a name
    // of blanks gives 1.
    int status;
    std::string said;
  };
  // The literal "Jane\x1b" "Doe" is split because D is a hexadecimal digit and would otherwise
  // become part of the escape. The euro sign is refused because code page 437 has no such
  // character, so no record could hold it. An escape byte is shown as an arrow in a player's name,
  // but as a question mark in an unknown option.
  const std::vector<Case> cases = {
      {{"-d", dir_.path(), "remove", "Nobody"}, 1, "sleuther-admin: no player named \"Nobody\" in players.dat\n"},
      {{"-d", dir_.path(), "play-again", "Jane\x1b" "Doe"}, 1,
       "sleuther-admin: no player named \"Jane\u2190Doe\" in players.dat\n"},
      {{"-d", dir_.path(), "remove", "   "}, 1, "sleuther-admin: a player's name is needed\n"},
      {{"-d", dir_.path(), "remove", "Jane \u20ac"}, 1,
       "sleuther-admin: the name holds a character that no caller's name can hold\n"},
      {{"-d", elsewhere.path(), "players"}, 1,
       "sleuther-admin: " + elsewhere.path() +
           ": not a game directory (it holds no sleuther.cfg); run this in the game directory, or make one "
           "with sleuther-newgame DIR\n"},
      {{"-d", elsewhere.File("missing"), "players"}, 1,
       "sleuther-admin: " + elsewhere.File("missing") + ": No such file or directory\n"},
      {{"-d", dir_.path()}, 2, "sleuther-admin: no command given (try --help)\n"},
      {{"-d", dir_.path(), "list"}, 2, "sleuther-admin: unknown command list (try --help)\n"},
      {{"-d", dir_.path(), "remove"}, 2, "sleuther-admin: the player's name is needed (try --help)\n"},
      {{"-d", dir_.path(), "remove", "Jane", "--json"}, 2, "sleuther-admin: --json does not go with remove (try --help)\n"},
      {{"-d", dir_.path(), "players", "--frob\x1b"}, 2, "sleuther-admin: unknown option --frob? (try --help)\n"},
      {{"-d"}, 2, "sleuther-admin: -d needs a directory (try --help)\n"},
  };
  // One copy for the whole loop is enough, since no case may change the files.
  const std::string players = dir_.Read("players.dat"), teams = dir_.Read("TEAMS.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    // Run and not Admin: the cases carry their own -d, and one of them is about a -d with nothing
    // after it.
    Ran ran = Run(c.args);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.err, c.said);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(dir_.Read("players.dat"), players);
    EXPECT_EQ(dir_.Read("TEAMS.DAT"), teams);
  }
  // A game directory that lost its player file.
  fs::remove(dir_.File("players.dat"));
  // Comes after the loop, because the cases above need the player file. The directory still has
  // its sleuther.cfg, so the error names the missing file and not the directory.
  Ran ran = Admin({"players"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "sleuther-admin: players.dat: No such file or directory\n");
}

// Another program holding a file: the tool asks again and again while the
// wait lasts, goes on once the file is free, and otherwise says so and
// changes nothing.
TEST_F(AdminTest, AHeldFileIsRetriedThenReported) {
  // A limit of 1000 ms in steps of 100 ms allows 10 sleeps, the number checked at the end of the
  // loop.
  settings_.patience.waitMs = 1000;
  settings_.patience.stepMs = 100;
  struct Case {
    std::string heldFile;
    std::vector<std::string> args;
    // The number of the sleep during which the file is let go. The count starts at 1, so -1 never
    // matches.
    int releaseAfterSleeps;  // -1: never
    int status;
    // False for remove, which takes several files together. Its waiting line then speaks of a file
    // of the game, while the final error still names the one that is held.
    bool waitsForOne;
  };
  // Listing the players has to wait too, although it changes nothing. The first four cases hold
  // each of the three record files in turn, and the last one a file that only the mystery command
  // needs here.
  const std::vector<Case> cases = {
      {"players.dat", {"play-again", "Jane Doe"}, 3, 0, true},
      {"players.dat", {"players"}, 1, 0, true},
      {"TEAMS.DAT", {"remove", "Jane Doe"}, 2, 0, false},
      {"MESSAGES.DAT", {"remove", "Jane Doe", "--remove-notes"}, -1, 1, false},
      {"players.dat", {"play-again", "Jane Doe"}, -1, 1, true},
      {"count.dat", {"mystery"}, -1, 1, true},
  };
  // Written back before every case, because the ones that succeed change the files. Without that,
  // Jane would be gone after the third case, and the fifth could not find her.
  const std::string players = dir_.Read("players.dat"), teams = dir_.Read("TEAMS.DAT"),
                    notes = dir_.Read("MESSAGES.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heldFile + " " + c.args.front());
    dir_.Write("players.dat", players);
    dir_.Write("TEAMS.DAT", teams);
    dir_.Write("MESSAGES.DAT", notes);
    gamefiles::LockedFile held;
    // The file must be held before the tool starts, or the tool would get it at once and never
    // sleep.
    ASSERT_TRUE(gamefiles::LockedFile::Open(dir_.File(c.heldFile), gamefiles::Sharing::Exclusive, false, held).ok());
    sleeps_ = 0;
    // Stands in for the other program: the tool's own sleep is the moment at which the file is
    // released, so no thread or real time is needed. The function refers to held of this round
    // only, so each round must set it again before it runs the tool.
    settings_.patience.sleep = [&](int) {
      if (++sleeps_ == c.releaseAfterSleeps) held.Close();
    };
    Ran ran = Admin(c.args);
    EXPECT_EQ(ran.status, c.status) << ran.err;
    // The tool says once that it waits, naming the file when it waits for
    // one alone (a change takes its files together).
    std::string waiting = "sleuther-admin: " + (c.waitsForOne ? c.heldFile : std::string("a file of the game")) +
                          " is held by another program (a visit, nightly or restart); waiting up to 1 second\n";
    if (c.releaseAfterSleeps > 0) {
      // Exactly as many sleeps as it took to free the file: the tool tries again after each one
      // and goes on at the first success. With a release at sleep 3, a count of 4 would mean that
      // it missed the free file.
      EXPECT_EQ(sleeps_, c.releaseAfterSleeps);
      // The waiting line appears once, not once per sleep, and nothing follows it when the command
      // succeeds.
      EXPECT_EQ(ran.err, waiting);
      continue;
    }
    EXPECT_EQ(sleeps_, 10) << "a second of waits of 100 ms";
    EXPECT_EQ(ran.err, waiting + "sleuther-admin: " + c.heldFile +
                           ": held by another program (a visit, nightly or restart) for 1 second; nothing was "
                           "changed, try again in a moment\n");
    // This matters most for the case that holds MESSAGES.DAT. The player and team files are free
    // there, so a removal that began before it had all its files would leave its traces in them.
    EXPECT_EQ(dir_.Read("players.dat"), players);
    EXPECT_EQ(dir_.Read("TEAMS.DAT"), teams);
    EXPECT_EQ(dir_.Read("MESSAGES.DAT"), notes);
  }
}

}  // namespace
}  // namespace sleuther_test
