// The accusation and its four endings, the Hall of Fame and the list of the
// other players.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "door/clock.h"
#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "game/mansion_map.h"
#include "game/player_file.h"
#include "gamefiles/bulletins.h"
#include "gamefiles/child_program.h"
#include "gamefiles/file_set.h"
#include "gamefiles/game_directory.h"
#include "gamefiles/item_scan.h"
#include "gamefiles/line_file.h"
#include "gamefiles/record_file.h"

namespace game {
namespace {

void EndOfScreen(Visit& v) {
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
}

std::string WhiteOnBlue(const Visit& v) { return v.c().bgBlue + v.c().white; }

// The only tolerance in a name is letter case.
bool SameName(const std::string& entry, const std::string& answer) {
  return door::Upper(entry) == door::Upper(answer);
}

enum class Confirmation { Go, Cancel, AskAgain };

Confirmation JudgeKey(const std::string& key) {
  if (key == "Y" || key == "y") return Confirmation::Go;
  if (key == "N" || key == "n") return Confirmation::Cancel;
  if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') return Confirmation::Cancel;
  return Confirmation::AskAgain;
}

[[noreturn]] void SaveAndLeave(Visit& v) {
  v.door.SetEnding("false accusation");
  EndOfScreen(v);
  SavePlayerRecord(v);
  v.door.ExitDoor();
}

[[noreturn]] void WrongPersonEnding(Visit& v) {
  v.door.StatusLine("Thought we had a winner here!!");
  v.door.PrintLine(v.c().white + "You have the wrong person!");
  v.door.PrintLine(v.c().red +
                   "The penalty for False Arrest is loss of all remaining turns for the day!");
  v.door.PrintLine(v.c().white + "Better Luck tommorrow, Bye Bye!!");
  SaveAndLeave(v);
}

[[noreturn]] void WrongWeaponEnding(Visit& v) {
  v.door.StatusLine("What a thumb suck!");
  v.door.PrintLine(v.c().white + "you have the wrong weapon!");
  v.door.PrintLine(v.c().red +
                   "The penalty for a false accusation is loss of all remaining turns for the day!");
  v.door.PrintLine(v.c().white + "Better Luck Tommorrow, Bye Bye!!");
  SaveAndLeave(v);
}

[[noreturn]] void WrongRoomEnding(Visit& v) {
  v.door.StatusLine("I knew he didn't know all along!");
  v.door.PrintLine(v.c().yellow +
                   "Sorry. You MUST BE in the Room the where the Murder was committed!");
  v.door.NewLines(1);
  v.door.PrintLine(v.c().white + "Better Luck Tommorrow, Bye Bye!!");
  SaveAndLeave(v);
}

// The date and time of the win, as the two winner's lines give them.
std::string DateAndTime(Visit& v, const char* between) {
  door::LocalTime now = v.door.clock().Now();
  return door::DateText(now) + between + door::TimeText(now);
}

// The exit status of the new-mystery program when the mystery solved had
// been replaced before it could keep the win (restart's kExitMysteryGone).
constexpr int kMysteryGoneStatus = 75;

// The winner's two lines in one commit, only while the mystery judged is
// the one that stands (when `judged` is known); false when another has
// begun meanwhile (another node's win, the House Detective's): this win is
// then over with its mystery, and nothing of it is written.
bool WriteWinnerLines(Visit& v, const gamefiles::MysteryId& judged, const std::string& fameLine,
                      const std::string& lastWinLine) {
  for (;;) {
    gamefiles::FileSet set;
    // Other nodes' file operations are short: they are waited out for a
    // moment before the caller sees the network message.
    gamefiles::BusyWait moment{1000, 10, {}};
    gamefiles::Status status = gamefiles::FileSet::Take({"fame.dat", "lastwin.dat"}, moment, set);
    if (status.ok()) {
      gamefiles::MysteryId standing;
      status = gamefiles::ReadMysteryId(standing);
      if (status.ok() && judged.known && !(standing == judged)) return false;
    }
    std::string fame;
    if (status.ok() && set.Exists("fame.dat")) status = set.Current("fame.dat").ReadAll(fame);
    if (status.ok()) {
      // A last line without its line end would run into the new one.
      if (!fame.empty() && fame.back() != '\n') fame += "\r\n";
      status = set.Stage("fame.dat", fame + fameLine + "\r\n");
    }
    if (status.ok()) status = set.Stage("lastwin.dat", lastWinLine + "\r\n");
    if (status.ok()) status = set.Commit();
    set.Release();
    if (status.ok()) return true;
    FileRetryHandler(v, status);
  }
}

// True when lastwin.dat holds exactly this winner's line.
bool LastWinnerIs(Visit& v, const std::string& lastWinLine) {
  std::vector<std::string> items;
  WithRetry(v, [&] {
    items.clear();
    return gamefiles::ReadAllItems("lastwin.dat", items);
  });
  return items.size() == 1 && items[0] == lastWinLine;
}

enum class WinKept { WithNewMystery, WithOldMystery, Not };

// The win is judged and written before the caller is told of it: the
// new-mystery program adds the winner's lines in the same commit as the new
// mystery, under the mystery lock, and only while the mystery solved still
// stands. Without a program that can, the lines alone are written under the
// same check and play goes on with the old mystery's files (the sysop is
// told, the caller is not).
WinKept KeepTheWin(Visit& v, const std::string& fameLine, const std::string& lastWinLine) {
  const gamefiles::MysteryId judged = v.mystery;
  std::string program = v.options.restartProgram;
  if (program.empty()) program = gamefiles::FindRestartProgram();
  if (program.empty()) {
    v.door.ReportToSysop("No new mystery: no restart program in the game directory or beside sleuther");
    return WriteWinnerLines(v, judged, fameLine, lastWinLine) ? WinKept::WithOldMystery : WinKept::Not;
  }
  std::vector<std::string> arguments = {"--fame-line", fameLine, "--last-winner", lastWinLine};
  if (judged.known) arguments.insert(arguments.end(), {"--solved", judged.Text()});
  if (v.options.allowSharedDir) arguments.emplace_back(gamefiles::kAllowSharedDirOption);
  gamefiles::ChildOutcome outcome = gamefiles::RunAndWait(program, arguments);
  if (outcome.status == kMysteryGoneStatus) return WinKept::Not;
  if (outcome.ok()) {
    // The mystery that stands now is the winner's own: the visit takes it
    // as its own without the notice meant for visits that another node's
    // mystery overtook.
    gamefiles::MysteryId made;
    if (gamefiles::ReadMysteryId(made).ok() && made.known) v.mystery = made;
    // A program of the sysop's own may make the mystery and leave the
    // winner's lines alone: they are written after it, the mystery it
    // replaced being the one solved.
    if (!LastWinnerIs(v, lastWinLine)) WriteWinnerLines(v, gamefiles::MysteryId{}, fameLine, lastWinLine);
    return WinKept::WithNewMystery;
  }
  v.door.ReportToSysop("No new mystery: " + outcome.Summary(program));
  return WriteWinnerLines(v, judged, fameLine, lastWinLine) ? WinKept::WithOldMystery : WinKept::Not;
}

[[noreturn]] void WinEnding(Visit& v) {
  const std::string& name = v.door.CallerName();
  std::string fameLine = name + " " + DateAndTime(v, " ") + " in " + v.MysteryDay + " days.";
  std::string lastWinLine = name + " won the last game on " + DateAndTime(v, " at ") + " in " +
                            v.MysteryDay + " days.";
  WinKept kept = KeepTheWin(v, fameLine, lastWinLine);
  if (kept == WinKept::Not) {
    LookForNewMystery(v);
    v.door.PrintLine(v.c().yellow + "Returning to bbs");
    v.door.ExitDoor();
  }
  v.door.SetEnding("win");
  // The new mystery brings its own wea.dat; the weapon in hand went with
  // the old one. When no new mystery came, the ending puts it back.
  if (kept == WinKept::WithNewMystery) {
    v.CarriedWeapon.clear();
    v.hand.Discard();
  }

  // Only now is the caller told: everything below says what has been done.
  v.door.NewLines(1);
  v.door.PrintLine(v.c().blue + "You have deduced the correct weapon and murderer.");
  v.door.NewLines(1);
  v.door.PrintLine(v.c().yellow +
                   "You have found the room where the murder was committed.........");
  v.door.NewLines(1);
  v.door.PrintLine(v.c().red + "!!!!!!! YOU HAVE SOLVED THE MURDER!!!!!  CONGRATULATIONS!!!!!");
  v.door.NewLines(1);
  v.door.PrintLine(v.c().white + "Your name will be added to the Detectives Hall of Fame!");
  v.door.NewLines(1);
  v.door.PrintLine(v.c().cyan +
                   "After the game recycles you may play again. So sign back in and be the");
  v.door.PrintLine("first person to play in the new game.");
  EndOfScreen(v);

  if (!v.options.bulletinsDir.empty()) {
    gamefiles::Status status = gamefiles::WriteBulletins(v.options.bulletinsDir);
    // The bulletins are extras for the BBS: a failure is the sysop's to see,
    // and the caller's ending goes on.
    if (!status.ok()) {
      v.door.ReportToSysop("Bulletins not written: " + status.file + ": " + status.reason);
    }
  }
  v.door.PrintLine(v.c().yellow + "Returning to bbs");
  v.door.ExitDoor();
}

// True when the player backs out at the warning.
bool BacksOut(Visit& v) {
  for (;;) {
    v.door.PrintLine(v.c().white + "Remember Correct Spelling Counts!");
    v.door.PrintLine(v.c().yellow +
                     "Are you sure? If you are wrong you lose all remaining turns! <Y/N>");
    switch (JudgeKey(v.door.WaitKey())) {
      case Confirmation::Go:
        return false;
      case Confirmation::Cancel:
        return true;
      case Confirmation::AskAgain:
        break;
    }
  }
}

}  // namespace

void MakeAccusation(Visit& v) {
  if (BacksOut(v)) return;

  ListSuspects(v);
  std::string suspect =
      v.door.InputLine(v.c().yellow + "Enter name of Alleged Suspect --- ", WhiteOnBlue(v), 30);
  // Each answer is judged against the mystery that stands as it is given.
  LookForNewMystery(v);
  if (!SameName(suspect, v.Murderer)) WrongPersonEnding(v);
  v.door.PrintLine(v.c().cyan + "You are Correct!");
  EndOfScreen(v);

  ListWeapons(v);
  std::string weapon =
      v.door.InputLine(v.c().yellow + "Enter name of Murder Weapon --- ", WhiteOnBlue(v), 30);
  LookForNewMystery(v);
  if (!SameName(weapon, v.MurderWeapon)) WrongWeaponEnding(v);

  if (MapCell(v.Vertical, v.Horizontal) == v.MurderRoom) {
    v.door.PrintLine(v.c().cyan + "You are Correct!!");
    EndOfScreen(v);
    WinEnding(v);
  }
  EndOfScreen(v);
  WrongRoomEnding(v);
}

void ShowHallOfFame(Visit& v) {
  v.door.PrintLine(v.c().white + "HALL OF FAME");
  // Read in passes of a bounded size, each shown once the file is closed:
  // a Hall of Fame of any length costs a few blocks of memory, and a
  // caller's pause keeps no node off it.
  constexpr std::size_t kItemsPerPass = 1024;
  constexpr std::size_t kBytesPerPass = 64 * 1024;
  gamefiles::ItemScan scan("fame.dat");
  std::vector<std::string> items;
  std::string line;
  {
    door::ListOutput list(v.door);
    while (!scan.done()) {
      WithRetry(v, [&] {
        items.clear();
        std::size_t bytes = 0;
        return scan.Pass([&](std::string_view item) {
          items.emplace_back(item);
          bytes += item.size();
          return items.size() < kItemsPerPass && bytes < kBytesPerPass;
        });
      });
      // A winner's name from an old record may carry control characters.
      for (const std::string& item : items) {
        line.assign(v.c().yellow);
        door::AppendWithoutControls(line, item);
        v.door.PrintLine(line);
      }
    }
  }
  EndOfScreen(v);
}

void ListOtherPlayers(Visit& v) {
  ListPlayerNames(v, [&v] { v.door.PrintLine(v.c().white + "Other Players"); });
  EndOfScreen(v);
}

}  // namespace game
