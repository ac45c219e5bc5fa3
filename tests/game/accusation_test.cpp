// The accusation: the confirmation keys, the three false endings, the win
// in the murder room with the files it leaves; the Hall of Fame and the list
// of the other players.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "game/catalogue.h"
#include "gamefiles/records.h"
#include "tests/game/weapons_command_run.h"

namespace sleuther_test {
namespace {

// The expected screens below are built byte for byte from these codes, so a change of colour,
// spacing or wording in the game shows up as a failed comparison.
const door::ColourCodes& c = Ansi();
// What follows a typed name: the line end, then the escape that sets the background back to black,
// closing the blue field that Field30 opened.
const std::string kEnterEnd = "\r\n\x1b[40m";

// Kept apart from the longer screens because it also stands alone: once when the caller backs out,
// twice in a row when a key is not accepted.
std::string Warning() {
  return Line(c.white + "Remember Correct Spelling Counts!") +
         Line(c.yellow + "Are you sure? If you are wrong you lose all remaining turns! <Y/N>");
}

// The names are taken from the game's catalogue in its own order, so the expected list follows a
// change there. The spellings that the tests type are written out separately and do not.
std::string List(const std::string& heading, const std::string& colour, bool suspects) {
  std::string s = ClearBytes() + Line(c.white + heading);
  if (suspects) {
    for (std::string_view name : game::kSuspectNames) s += Line(colour + std::string(name));
  } else {
    for (std::string_view name : game::kWeaponNames) s += Line(colour + std::string(name));
  }
  return s + ScreenEnd();
}

// Thirty blanks paint the field blue, then the cursor goes back 30 columns, so the typed name
// lands at the start of the field. In the byte stream the name therefore comes right after the
// cursor move.
std::string Field30() { return c.bgBlue + c.white + std::string(30, ' ') + "\x1b[30D"; }

// Everything up to the room check, for the names typed.
std::string UpToTheRoom(const std::string& suspect, const std::string& weapon) {
  // A right suspect is confirmed and followed by a pause before the weapons are listed. Nothing is
  // said yet about the weapon: the text stops at the end of its entry, and each ending appends its
  // own verdict from there.
  return Warning() + List("SUSPECTS!", c.yellow, true) + c.yellow + "Enter name of Alleged Suspect --- " +
         Field30() + suspect + kEnterEnd + Line(c.cyan + "You are Correct!") + ScreenEnd() +
         List("WEAPONS!", c.magenta, false) + c.yellow + "Enter name of Murder Weapon --- " + Field30() +
         weapon + kEnterEnd;
}

// Ends before any weapon is asked for, so it cannot build on UpToTheRoom. The farewell differs in
// its capitals from the one in the other two false endings, and the comparison is exact.
std::string WrongPerson(const std::string& suspect) {
  return Warning() + List("SUSPECTS!", c.yellow, true) + c.yellow + "Enter name of Alleged Suspect --- " +
         Field30() + suspect + kEnterEnd + Line(c.white + "You have the wrong person!") +
         Line(c.red + "The penalty for False Arrest is loss of all remaining turns for the day!") +
         Line(c.white + "Better Luck tommorrow, Bye Bye!!") + ScreenEnd();
}

// The verdict follows the typed weapon directly, with no pause between them, unlike the wrong room
// and the win.
std::string WrongWeapon(const std::string& suspect, const std::string& weapon) {
  return UpToTheRoom(suspect, weapon) + Line(c.white + "you have the wrong weapon!") +
         Line(c.red + "The penalty for a false accusation is loss of all remaining turns for the day!") +
         Line(c.white + "Better Luck Tommorrow, Bye Bye!!") + ScreenEnd();
}

// A pause comes straight after the weapon, before the verdict on the room, and there is no second
// "You are Correct". This ending thus has two pauses of its own where the wrong weapon has one.
std::string WrongRoom(const std::string& suspect, const std::string& weapon) {
  return UpToTheRoom(suspect, weapon) + ScreenEnd() +
         Line(c.yellow + "Sorry. You MUST BE in the Room the where the Murder was committed!") + "\r\n" +
         Line(c.white + "Better Luck Tommorrow, Bye Bye!!") + ScreenEnd();
}

// The second confirmation carries two exclamation marks, the first only one. The line "first
// person to play" has no colour code because it continues the cyan sentence above it. The text
// closes with the return to the bbs, where a false ending goes on to save the record.
std::string Win(const std::string& suspect, const std::string& weapon) {
  return UpToTheRoom(suspect, weapon) + Line(c.cyan + "You are Correct!!") + ScreenEnd() + "\r\n" +
         Line(c.blue + "You have deduced the correct weapon and murderer.") + "\r\n" +
         Line(c.yellow + "You have found the room where the murder was committed.........") + "\r\n" +
         Line(c.red + "!!!!!!! YOU HAVE SOLVED THE MURDER!!!!!  CONGRATULATIONS!!!!!") + "\r\n" +
         Line(c.white + "Your name will be added to the Detectives Hall of Fame!") + "\r\n" +
         Line(c.cyan + "After the game recycles you may play again. So sign back in and be the") +
         Line("first person to play in the new game.") + ScreenEnd() + Line(c.yellow + "Returning to bbs");
}

// The caller's keys for a whole accusation. Keys typed ahead wait for the
// prompt that takes them, so the pauses at the end (the ending's own and the
// one after a returned weapon) are answered at once.
std::vector<Step> Accuse(const std::string& suspect, const std::string& weapon) {
  // Each step is a text to wait for and the keys to send once it has appeared. The C here leaves
  // the suspect list, which comes before the name is asked.
  std::vector<Step> steps = {{"<Y/N>", "Y"}, {"}ontinue.", "C"}, {"Suspect --- ", suspect + "\r"}};
  if (weapon.empty()) {  // the wrong person ends it here
    steps.push_back({"}ontinue.", "CCC"});
    return steps;
  }
  // The step without keys only waits for the verdict on the suspect. The two pauses after it
  // belong to that verdict and to the weapon list. The last three keys cover the longest ending:
  // for a wrong room, the pause before the verdict, the one after it and the one after the
  // returned weapon.
  steps.insert(steps.end(), {{"You are Correct!", ""},
                             {"}ontinue.", "C"},
                             {"}ontinue.", "C"},
                             {"Weapon --- ", weapon + "\r"},
                             {"}ontinue.", "CCC"}});
  return steps;
}

// A stand-in for the new-mystery program: it notes the win it was given
// and leaves the winner's lines to the game, as a sysop's own program may.
void WriteRestartStandIn(const GameDir& dir) {
  // The shell's printf repeats its format for each argument, so the file gets one argument per
  // line. The path is relative: the tests find the file only if the game runs the program in the
  // game directory.
  dir.Write("restart.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" \"$2\" \"$3\" \"$4\" > restart-saw\n");
  // The game is given this path as the program to run, so the script needs its execute bit.
  chmod(dir.File("restart.sh").c_str(), 0755);
}

// What the stand-in notes for these two lines (each with its CR LF).
std::string WinGiven(const std::string& fame, const std::string& lastWin) {
  auto bare = [](const std::string& line) { return line.substr(0, line.size() - 2) + "\n"; };
  return "--fame-line\n" + bare(fame) + "--last-winner\n" + bare(lastWin);
}

// Both lines rest on the test clock, 12-20-2026 12:00:00, and on the fifth day of the mystery,
// which holds unless a test sets another day.
const std::string kFameLine = "Test Caller 12-20-2026 12:00:00 in 5 days.\r\n";
const std::string kLastWinLine = "Test Caller won the last game on 12-20-2026 at 12:00:00 in 5 days.\r\n";

// The screen must be one warning and nothing more, the turns must stay at 4, and no player record
// may be written.
TEST(MakeAccusationTest, TheseKeysBackOutAndCostNothing) {
  for (const char* key : {"N", "n", "1", "7", "9"}) {
    SCOPED_TRACE(key);
    GameDir dir;
    CommandRun run;
    run.setUp = [](game::Visit& v) { v.TurnsLeft = 4; };
    run.command = game::MakeAccusation;
    run.report = [](game::Visit& v) { return "turns=" + std::to_string(v.TurnsLeft); };
    CommandResult r = RunCommand(dir, {{"<Y/N>", key}}, run);
    EXPECT_EQ(r.screen, Warning());
    EXPECT_EQ(r.report, "turns=4");
    EXPECT_EQ(dir.Read("players.dat"), "");
  }
}

// The "n" in the second step is what ends the command; without it the warning would go on waiting
// for a key. Note that 0 belongs here, although 1, 7 and 9 back out.
TEST(MakeAccusationTest, OtherKeysShowTheWarningAgain) {
  for (const char* key : {"x", "0", "\r", "Q", " "}) {
    SCOPED_TRACE(testing::PrintToString(key));
    GameDir dir;
    CommandRun run;
    run.command = game::MakeAccusation;
    CommandResult r = RunCommand(dir, {{"<Y/N>", key}, {"<Y/N>", "n"}}, run);
    EXPECT_EQ(r.screen, Warning() + Warning());
  }
}

struct Ending {
  const char* name;
  // Where the caller stands when accusing, to be judged against the murder room below.
  int vertical, horizontal;
  std::string room;  // the murder room
  // The names as typed, not the solution. An empty weapon means that the suspect is already wrong,
  // and Accuse then stops after the first name.
  std::string suspect, weapon;
  std::string screen;  // the exact bytes from the warning to the end of the ending's pause
  std::string remark;  // on the sysop's status row
  // Chooses which set of files RunEnding expects: those of a win, or a saved record and an
  // untouched Hall of Fame.
  bool won;
};

// Plays one accusation to the end of the visit. The ending's screen is compared as a prefix of the
// output, and what comes after it is checked separately for a win and for a false accusation.
void RunEnding(const Ending& e) {
  SCOPED_TRACE(e.name);
  GameDir dir;
  WriteRestartStandIn(dir);
  dir.PlaceWeapon(2, 5, "");  // the Hard Disk is in the caller's hands
  CommandRun run;
  run.endsVisit = true;
  run.visit.withConsole = true;
  run.restartProgram = dir.File("restart.sh");
  run.setUp = [&](game::Visit& v) {
    // Registered for wins as well. A false accusation must put the Hard Disk back, while a win
    // must leave wea.dat without it even though this handler is in place.
    v.door.OnExit([&v] { game::ReturnCarriedWeaponSilently(v); });
    v.Vertical = e.vertical;
    v.Horizontal = e.horizontal;
    // Only the room varies between endings. The solution's suspect and weapon remain those of the
    // test run, Dennis Dell and the Screwdriver.
    v.MurderRoom = e.room;
    v.CarriedWeapon = "Hard Disk";
  };
  run.command = game::MakeAccusation;
  std::vector<Step> steps = Accuse(e.suspect, e.weapon);
  // Waits for the last text of the visit, which differs: a win returns to the bbs without saving,
  // a false accusation saves the record.
  steps.push_back({e.won ? "Returning to bbs" : "Saving Data", ""});
  CommandResult r = RunCommand(dir, steps, run);
  EXPECT_TRUE(r.visit.finished);
  EXPECT_EQ(r.visit.exitStatus, 0);
  // Must stop the test here: the false branch below takes a substring starting at this length, and
  // substr throws when the start lies past the end.
  ASSERT_GE(r.screen.size(), e.screen.size());
  EXPECT_EQ(r.screen.substr(0, e.screen.size()), e.screen);
  if (!e.remark.empty()) {
    EXPECT_TRUE(ShowedOnStatusRow(r.visit.consoleOutput, e.remark));
    // The remark is meant for the console alone, so it must not occur anywhere in what was sent to
    // the caller.
    EXPECT_EQ(r.visit.output.find(e.remark), std::string::npos);
  }
  if (e.won) {
    EXPECT_EQ(r.screen.find("Saving Data"), std::string::npos);
    // The file starts out empty, so this shows that a win writes no player record.
    EXPECT_EQ(dir.Read("players.dat"), "");
    EXPECT_EQ(dir.Read("fame.dat"), kFameLine);
    EXPECT_EQ(dir.Read("lastwin.dat"), kLastWinLine);
    EXPECT_EQ(dir.Read("restart-saw"), WinGiven(kFameLine, kLastWinLine));
    // The weapon in hand leaves with the old mystery.
    EXPECT_EQ(dir.Read("wea.dat"), WeaponFileWith({{2, 5, ""}}));
  } else {
    // The weapon goes back before the record is saved.
    const std::string tail =
        Line(c.white + "The weapon you were carrying has been left in a random location!") +
        ScreenEnd() + Line(c.white + "Saving Data");
    // Checks the order as well as the wording: the message about the weapon and its pause come
    // first, then the saving.
    EXPECT_EQ(r.screen.substr(e.screen.size(), tail.size()), tail) << "(what follows the ending's pause)";
    std::vector<gamefiles::PlayerRecord> players = dir.Players();
    ASSERT_EQ(players.size(), 1u);
    // The saved record carries the day of the visit, which is how the accusation shows in
    // players.dat.
    EXPECT_EQ(players[0].LastPlayDate, "12-20-2026");
    EXPECT_EQ(gamefiles::Trimmed(players[0].PlayerName), "Test Caller");
    EXPECT_EQ(dir.Read("fame.dat"), "");
    EXPECT_EQ(dir.Read("lastwin.dat"), "Nobody has won yet.\r\n");
    EXPECT_FALSE(dir.Exists("restart-saw"));
    // The random location comes out as 1, 1 in these runs, so the whole weapon file can be
    // compared.
    EXPECT_EQ(dir.Read("wea.dat"), WeaponFileWith({{2, 5, ""}, {1, 1, "Hard Disk"}}));
  }
}

// The suspect's name must match whole, so a blank on either side makes it the wrong person. Letter
// case is forgiven in the names, as the winning cases show, but not in the room: "kitchen" does
// not match the Kitchen at 8, 5.
TEST(MakeAccusationTest, FalseAccusationsSaveAndLeave) {
  const Ending endings[] = {
      {"wrong person", 8, 5, "Kitchen", "Larry Laserjet", "", WrongPerson("Larry Laserjet"),
       "Thought we had a winner here!!", false},
      {"a blank before the name", 8, 5, "Kitchen", " Dennis Dell", "", WrongPerson(" Dennis Dell"),
       "Thought we had a winner here!!", false},
      {"a blank after the name", 8, 5, "Kitchen", "Dennis Dell ", "", WrongPerson("Dennis Dell "),
       "Thought we had a winner here!!", false},
      {"wrong weapon", 8, 5, "Kitchen", "Dennis Dell", "Hard Disk", WrongWeapon("Dennis Dell", "Hard Disk"),
       "What a thumb suck!", false},
      {"right names in a hallway", 8, 4, "Kitchen", "Dennis Dell", "Screwdriver",
       WrongRoom("Dennis Dell", "Screwdriver"), "I knew he didn't know all along!", false},
      {"right names in another room", 8, 6, "Kitchen", "Dennis Dell", "Screwdriver",
       WrongRoom("Dennis Dell", "Screwdriver"), "I knew he didn't know all along!", false},
      {"the room's letter case counts", 8, 5, "kitchen", "Dennis Dell", "Screwdriver",
       WrongRoom("Dennis Dell", "Screwdriver"), "I knew he didn't know all along!", false},
  };
  for (const Ending& e : endings) RunEnding(e);
}

// Two squares bear the name Bathroom, 10, 1 and 10, 10, and the accusation must succeed on either
// of them.
TEST(MakeAccusationTest, TheRightNamesInTheMurderRoomWin) {
  // An empty remark makes RunEnding skip its checks of the status row.
  const std::string remark;  // the win puts nothing of its own on the status row
  const Ending endings[] = {
      {"the Kitchen, names in any case", 8, 5, "Kitchen", "dENNIS dELL", "screwdriver",
       Win("dENNIS dELL", "screwdriver"), remark, true},
      {"the western Bathroom", 10, 1, "Bathroom", "Dennis Dell", "Screwdriver",
       Win("Dennis Dell", "Screwdriver"), remark, true},
      {"the eastern Bathroom", 10, 10, "Bathroom", "Dennis Dell", "Screwdriver",
       Win("Dennis Dell", "Screwdriver"), remark, true},
  };
  for (const Ending& e : endings) RunEnding(e);
}

TEST(MakeAccusationTest, TheWinAddsToAHallOfFameThatHasLinesAndWritesBulletins) {
  GameDir dir;
  dir.Write("fame.dat", "House Detective 11-02-2026 03:00:00");  // no line end after it
  // The bulletins directory is made beforehand; the test asks only for the file that the win
  // writes into it.
  mkdir(dir.File("bulletins").c_str(), 0755);
  CommandRun run;
  run.endsVisit = true;
  run.bulletinsDir = dir.File("bulletins");
  run.setUp = [](game::Visit& v) {
    v.Vertical = 8;
    v.Horizontal = 5;
    // The day goes into both lines as it stands here: "12" gives "in 12 days."
    v.MysteryDay = "12";
  };
  run.command = game::MakeAccusation;
  std::vector<Step> steps = Accuse("Dennis Dell", "Screwdriver");
  steps.push_back({"Returning to bbs", ""});
  CommandResult r = RunCommand(dir, steps, run);
  EXPECT_TRUE(r.visit.finished);
  // The old last line had no line end, so a CR LF must be put in before the new line; otherwise
  // the two winners would run together on one line.
  EXPECT_EQ(dir.Read("fame.dat"),
            "House Detective 11-02-2026 03:00:00\r\nTest Caller 12-20-2026 12:00:00 in 12 days.\r\n");
  EXPECT_EQ(dir.Read("lastwin.dat"), "Test Caller won the last game on 12-20-2026 at 12:00:00 in 12 days.\r\n");
  EXPECT_TRUE(dir.Exists("bulletins/hall-of-fame.txt"));
}

// The sysop hears of a restart that failed; the old mystery goes on, with
// the weapon the winner carried put back into it.
TEST(MakeAccusationTest, AWinWhoseRestartFailsIsReportedAndStillLeaves) {
  struct Case {
    const char* what;
    std::string program;  // in the game directory; "" : a script that fails
    std::string how;      // after "No new mystery: " and the program
  } cases[] = {
      {"cannot be run", "no-such-program", " could not be started"},
      {"fails", "", " ended with status 3"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    GameDir dir;
    dir.Write("restart.sh", "#!/bin/sh\nexit 3\n");
    chmod(dir.File("restart.sh").c_str(), 0755);
    dir.PlaceWeapon(2, 5, "");  // the Hard Disk is in the caller's hands
    CommandRun run;
    run.endsVisit = true;
    run.visit.withConsole = true;
    // An empty name selects the script above, which ends with status 3. The other name exists
    // nowhere in the fresh game directory, so starting it fails.
    run.restartProgram = dir.File(k.program.empty() ? "restart.sh" : k.program);
    run.setUp = [](game::Visit& v) {
      v.door.OnExit([&v] { game::ReturnCarriedWeaponSilently(v); });
      v.Vertical = 8;
      v.Horizontal = 5;
      v.CarriedWeapon = "Hard Disk";
    };
    run.command = game::MakeAccusation;
    std::vector<Step> steps = Accuse("Dennis Dell", "Screwdriver");
    steps.push_back({"Returning to bbs", ""});
    CommandResult r = RunCommand(dir, steps, run);
    EXPECT_TRUE(r.visit.finished);
    EXPECT_EQ(r.visit.exitStatus, 0);
    // The winner's line is kept although no new mystery came of the win.
    EXPECT_EQ(dir.Read("fame.dat"), kFameLine);
    // The remark names the program by its full path, as it was set for the run, and then says how
    // it failed.
    const std::string remark = "No new mystery: " + run.restartProgram + k.how;
    EXPECT_NE(r.visit.consoleOutput.find(remark), std::string::npos) << remark;
    EXPECT_EQ(r.visit.output.find("No new mystery"), std::string::npos) << "nothing for the caller";
    // With the old mystery still running, the weapon must return to it. This is the opposite of a
    // win whose restart works, where the Hard Disk stays out of the file.
    EXPECT_EQ(dir.Read("wea.dat"), WeaponFileWith({{2, 5, ""}, {1, 1, "Hard Disk"}}));
  }
}

// The right accusation made in the foyer with `restartScript` as the
// new-mystery program, the console shown.
CommandResult WinWithRestartScript(GameDir& dir, const std::string& restartScript) {
  dir.Write("restart.sh", restartScript);
  chmod(dir.File("restart.sh").c_str(), 0755);
  CommandRun run;
  run.endsVisit = true;
  run.visit.withConsole = true;
  run.restartProgram = dir.File("restart.sh");
  // Square 8, 5 is the Kitchen, where the run's own mystery has its murder, so the names typed
  // below make a right accusation.
  run.setUp = [](game::Visit& v) {
    v.Vertical = 8;
    v.Horizontal = 5;
  };
  run.command = game::MakeAccusation;
  std::vector<Step> steps = Accuse("Dennis Dell", "Screwdriver");
  // Expected by both tests that use this helper: the visit closes with this line whether the
  // restart failed or the win was overtaken.
  steps.push_back({"Returning to bbs", ""});
  return RunCommand(dir, steps, run);
}

// The new-mystery program runs while the caller is on the line: nothing it
// prints reaches the caller, and when it fails the sysop learns why on the
// status row.
TEST(MakeAccusationTest, AFailedRestartIsTheSysopsToSeeNotTheCallers) {
  GameDir dir;
  // The script writes to both of its output streams before it fails. Its standard output must not
  // reach the caller, and the remark for the sysop must give the program and the status.
  CommandResult r = WinWithRestartScript(
      dir, "#!/bin/sh\necho 'A new mystery is ready'\necho 'restart: wea.dat: Permission denied' >&2\nexit 1\n");
  EXPECT_TRUE(r.visit.finished);
  EXPECT_EQ(r.visit.output.find("A new mystery is ready"), std::string::npos);
  EXPECT_EQ(r.visit.output.find("No new mystery"), std::string::npos);
  EXPECT_NE(r.visit.consoleOutput.find("No new mystery: " + dir.File("restart.sh") + " ended with status 1"),
            std::string::npos)
      << r.visit.consoleOutput;
}

// Another mystery lands between the verdict and the write (the sysop's
// restart, another node's win): the new-mystery program finds it and writes
// nothing, and the caller is never told of a win that was not kept.
TEST(MakeAccusationTest, AWinOvertakenByAnotherMysteryIsNeverTold) {
  GameDir dir;
  // The script puts a different solution in place, renaming a finished file over accuse.dat so
  // that no half-written one is ever seen, and ends with 75. Unlike statuses 1 and 3 in the tests
  // above, this outcome is not reported to the sysop as a failure.
  CommandResult r = WinWithRestartScript(
      dir, "#!/bin/sh\nprintf 'BFH\\r\\nDiane Dec\\r\\nFoyer\\r\\n' > accuse.new\nmv accuse.new accuse.dat\n"
           "echo 'restart: accuse.dat: the mystery solved has been replaced meanwhile' >&2\nexit 75\n");
  EXPECT_TRUE(r.visit.finished);
  EXPECT_EQ(r.visit.output.find("SOLVED"), std::string::npos) << r.screen;
  EXPECT_EQ(r.visit.output.find("Hall of Fame"), std::string::npos);
  // The game must hold back its own two lines as well: the Hall of Fame stays empty and the last
  // winner stays as it was.
  EXPECT_EQ(dir.Read("fame.dat"), "");
  EXPECT_EQ(dir.Read("lastwin.dat"), "Nobody has won yet.\r\n");
  EXPECT_EQ(r.visit.consoleOutput.find("No new mystery"), std::string::npos) << "no failure for the sysop";
}

TEST(MakeAccusationTest, AWholeVisitWonFromTheMenuSavesNothing) {
  GameDir dir;
  WriteRestartStandIn(dir);
  dir.SetSolution("Screwdriver", "Dennis Dell", "Foyer");
  // The day is stored with a leading blank, which must not show in the lines below: " 9" becomes
  // "in 9 days."
  dir.SetDay(" 9");
  dir.AddPlayer(MakePlayer("Test Caller", 10, 5));
  // Taken before the visit, so that the comparison at the end shows the stored record unchanged by
  // the win, not merely that no record was added.
  std::string players = dir.Read("players.dat");
  std::vector<Step> steps = StartUpSteps();
  steps.push_back({kMenuPrompt, "M"});
  std::vector<Step> accuse = Accuse("Dennis Dell", "Screwdriver");
  steps.insert(steps.end(), accuse.begin(), accuse.end());
  steps.push_back({"Returning to bbs", ""});
  PlayOptions options;
  options.restartProgram = dir.File("restart.sh");
  VisitResult r = PlayVisit(dir, steps, options);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.output.find(Win("Dennis Dell", "Screwdriver")), std::string::npos);
  EXPECT_EQ(dir.Read("players.dat"), players);
  const std::string fame = "Test Caller 12-20-2026 12:00:00 in 9 days.\r\n";
  const std::string lastWin = "Test Caller won the last game on 12-20-2026 at 12:00:00 in 9 days.\r\n";
  EXPECT_EQ(dir.Read("fame.dat"), fame);
  EXPECT_EQ(dir.Read("lastwin.dat"), lastWin);
  EXPECT_EQ(dir.Read("restart-saw"), WinGiven(fame, lastWin));
}

// Items end at commas as well as at line ends. In the quoted case the line break inside the quotes
// is dropped, giving "AnnArbor", and the " 4 days" after the closing quote is dropped too; then
// Bob, Cy and Di follow as items of their own.
TEST(ShowHallOfFameTest, OneItemPerLine) {
  struct Case {
    const char* name;
    std::string fame;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"players and the House Detective",
       "Ann Arbor 01-02-2026 10:11:12 in 4 days.\r\nHouse Detective 02-03-2026 00:00:01\r\n",
       {"Ann Arbor 01-02-2026 10:11:12 in 4 days.", "House Detective 02-03-2026 00:00:01"}},
      {"a comma splits a line", "Smith, John 01-02-2026 10:11:12 in 4 days.\r\n",
       {"Smith", "John 01-02-2026 10:11:12 in 4 days."}},
      {"a quoted item runs across lines", "\"Ann\r\nArbor\" 4 days\r\nBob, \"Cy\",Di\r\n", {"AnnArbor", "Bob", "Cy", "Di"}},
      {"more winners than one read takes", "", {}},
  };
  // Copied, not referenced, because the last case is filled in inside the loop.
  for (Case k : cases) {
    SCOPED_TRACE(k.name);
    // Picks out the case with many winners: its text is empty but its name is not "empty". The 150
    // lines come to 6342 bytes, and all of them must appear in order.
    if (k.fame.empty() && std::string(k.name) != "empty") {
      for (int n = 1; n <= 150; ++n) {
        k.fame += "Winner " + std::to_string(n) + " 01-02-2026 10:11:12 in 4 days.\r\n";
        k.shown.push_back("Winner " + std::to_string(n) + " 01-02-2026 10:11:12 in 4 days.");
      }
    }
    GameDir dir;
    dir.Write("fame.dat", k.fame);
    CommandRun run;
    run.command = game::ShowHallOfFame;
    // One key is enough even for 150 winners, since the list runs through to a single pause at its
    // end.
    CommandResult r = RunCommand(dir, {{"}ontinue.", "C"}}, run);
    std::string expected = Line(c.white + "HALL OF FAME");
    for (const std::string& line : k.shown) expected += Line(c.yellow + line);
    EXPECT_EQ(r.screen, expected + ScreenEnd());
  }
}

// The caller is listed along with the others, despite the heading. The 50 stray bytes after the
// last whole record must neither appear as a player nor be removed from the file.
TEST(ListOtherPlayersTest, WholeNamesInRecordOrderAndTheNotebookKept) {
  struct Case {
    const char* name;
    std::vector<std::string> stored;
    std::string extra;  // bytes after the whole records
  };
  const Case cases[] = {
      {"no players", {}, ""},
      {"the caller among them", {"Zed Zebra", "Test Caller", "Ann Arbor"}, ""},
      {"a torn last record is left out", {"Ann Arbor"}, std::string(50, 'x')},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameDir dir;
    for (const std::string& name : k.stored) dir.AddPlayer(MakePlayer(name, 1, 1));
    dir.Write("players.dat", dir.Read("players.dat") + k.extra);
    std::string before = dir.Read("players.dat");
    CommandRun run;
    // Marks the caller's own record in memory. Reading the other players' records must not
    // overwrite it, which the report checks afterwards.
    run.setUp = [](game::Visit& v) {
      v.record.Notebook = "X-X-------------------";
      v.record.BloodVertical = "3 ";
    };
    run.command = game::ListOtherPlayers;
    run.report = [](game::Visit& v) { return v.record.Notebook + ";" + v.record.BloodVertical; };
    CommandResult r = RunCommand(dir, {{"}ontinue.", "C"}}, run);
    std::string expected = Line(c.white + "Other Players");
    for (const std::string& name : k.stored) {
      // Names are shown at their full stored width of 30: "Zed Zebra" has 9 letters and gets 21
      // blanks. A name in the cases must not exceed 30 characters, or the unsigned subtraction
      // wraps round.
      expected += Line(c.yellow + name + std::string(30 - name.size(), ' '));
    }
    EXPECT_EQ(r.screen, expected + ScreenEnd());
    EXPECT_EQ(r.report, "X-X-------------------;3 ");
    EXPECT_EQ(dir.Read("players.dat"), before);
  }
}

}  // namespace
}  // namespace sleuther_test
