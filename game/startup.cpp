// The visit from the welcome screen to the first pass of the main loop.
#include <string>
#include <vector>

#include "door/clock.h"
#include "door/text.h"
#include "game/commands.h"
#include "game/file_retry.h"
#include "game/visit_log.h"
#include "gamefiles/line_file.h"

namespace game {

namespace {

// The first `count` items of a line file, retried while another node holds it.
std::vector<std::string> ReadLineItems(Visit& v, const char* name, std::size_t count) {
  std::vector<std::string> items;
  WithRetry(v, [&] { return gamefiles::ReadItems(name, count, items); });
  return items;
}

void ReadConfiguration(Visit& v) {
  // Items 1 to 3 are the sysop's names and a reserved line; only the time
  // limit matters here.
  v.TimeLimitMinutes = ReadLineItems(v, "sleuther.cfg", 4)[3];
}

void ShowTitle(Visit& v) {
  const door::ColourCodes& c = v.c();
  v.door.ClearScreen();
  v.door.PrintLine(c.bgBlack + c.blue + "Bramblewick And K.W.R.Z. BBS");
  v.door.PrintLine(c.yellow + "PRESENTS  " + c.bgBlue + c.white + " * SLEUTHER * ");
  v.door.PrintLine(c.bgBlack);
}

// The solution, and with it the identity of the mystery the visit plays,
// taken together under the mystery lock.
void ReadSolution(Visit& v) {
  std::vector<std::string> items;
  gamefiles::MysteryId mystery;
  WithRetry(v, [&] {
    gamefiles::Status status = gamefiles::ReadMysteryId(mystery);
    if (status.ok()) status = gamefiles::ReadItems("accuse.dat", 3, items);
    return status;
  });
  v.mystery = mystery;
  v.MurderWeapon = items[0];
  v.Murderer = items[1];
  v.MurderRoom = items[2];
}

bool PlayedToday(Visit& v) {
  std::string saved = door::TrimRight(door::Upper(v.record.LastPlayDate));
  return saved == door::DateText(v.door.clock().Now());
}

[[noreturn]] void RefuseSecondVisit(Visit& v) {
  const door::ColourCodes& c = v.c();
  v.door.PrintLine(c.green + "You have already played Sleuther! Today. " + v.door.CallerName());
  v.door.PrintLine(c.yellow + "Please try again tomorrow!!");
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.ExitDoor();
}

void Greet(Visit& v) {
  const door::ColourCodes& c = v.c();
  if (v.NewPlayer) {
    v.door.PrintLine(c.green + "Welcome to Sleuther,  " + v.door.CallerName());
  } else {
    v.door.PrintLine(c.yellow + "Glad you came back " + v.door.CallerName());
  }
}

void ShowMysteryDay(Visit& v) {
  v.MysteryDay = ReadLineItems(v, "count.dat", 1)[0];
  const std::string& day = v.MysteryDay;
  bool teen = day == "11" || day == "12" || day == "13";
  std::string suffix = "th";
  if (!teen && !day.empty()) {
    char last = day.back();
    if (last == '1') suffix = "st";
    if (last == '2') suffix = "nd";
    if (last == '3') suffix = "rd";
  }
  v.door.PrintLine(v.c().white + "This is the " + day + suffix + " day of this Murder Mystery!");
  if (teen) v.door.NewLines(1);
}

void ShowLastWinner(Visit& v) {
  // The winner's name may be an old record's, control characters and all.
  v.door.PrintLine(v.c().magenta + door::WithoutControls(ReadLineItems(v, "lastwin.dat", 1)[0]));
}

void ShowKeypadHint(Visit& v) {
  v.door.PrintLine(v.c().yellow +
                   "You may use your Key-Pad to input Direction if your Num Lock is on.");
  v.door.NewLines(1);
  ContinuePrompt(v);
}

bool OnTheMap(int coordinate) { return coordinate >= 1 && coordinate <= 10; }

void PlacePlayer(Visit& v) {
  v.Vertical = 10;
  v.Horizontal = 5;
  // A damaged record must not put the player outside the mansion.
  if (!v.NewPlayer && OnTheMap(v.record.Vertical) && OnTheMap(v.record.Horizontal)) {
    v.Vertical = v.record.Vertical;
    v.Horizontal = v.record.Horizontal;
  }
}

// Only ever lowers the door's limit; both texts count by their numeric value.
void ApplyTimeLimit(Visit& v) {
  double delivered = door::LeadingValue(v.door.Message(35));
  double configured = door::LeadingValue(v.TimeLimitMinutes);
  if (configured <= 0 && v.options.minutesWhenNotConfigured > 0) configured = v.options.minutesWhenNotConfigured;
  if (delivered <= configured) return;
  long minutes = door::RoundHalfEven(configured);
  if (minutes < -32768) minutes = -32768;
  v.door.SetTimeLimit(static_cast<int>(minutes));
}

}  // namespace

void ContinuePrompt(Visit& v) {
  const door::ColourCodes& c = v.c();
  v.door.AskKey(c.blue + "Press {" + c.magenta + "C" + c.blue + "} to {" + c.magenta + "C" +
                    c.blue + "}ontinue.",
                "C");
}

void RunGame(door::Door& door, const GameOptions& options) {
  gamefiles::RandomSource& random = options.random ? *options.random : gamefiles::SystemRandom();
  Visit v(door, random, options);
  // The door's own endings (time, carrier, sysop) must not lose a weapon.
  door.OnExit([&v] { ReturnCarriedWeaponSilently(v); });

  ReadConfiguration(v);
  ShowTitle(v);
  v.TurnsLeft = 20;
  v.NewPlayer = false;
  v.ExpertMenu = false;
  v.PeepHoleNumber = 5;
  ReadSolution(v);
  FindPlayer(v);
  if (!v.NewPlayer && PlayedToday(v)) RefuseSecondVisit(v);
  BeginVisitLog(v);
  Greet(v);
  ShowMysteryDay(v);
  ShowLastWinner(v);
  ShowKeypadHint(v);
  LoadGrids(v);
  PlacePlayer(v);
  ShowPositionSummary(v);
  ApplyTimeLimit(v);
  CheckMessages(v);
  MainLoop(v);
}

}  // namespace game
