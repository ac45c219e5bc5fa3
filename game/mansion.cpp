// Where the player stands and how he gets about: the location display, the
// four single steps, the wall, the blood stains and the corner passage.
#include <string>

#include "door/text.h"
#include "game/commands.h"
#include "game/mansion_map.h"
#include "gamefiles/records.h"

namespace game {

namespace {

std::string Number(int value) { return door::NumberText(static_cast<int16_t>(value)); }

std::string CellText(int vertical, int horizontal) {
  return "(" + Number(vertical) + "," + Number(horizontal) + ")";
}

// True only when both coordinates are 1 or 10: (1,10) is a corner, (1,5) is just an edge cell.
bool OnCorner(const Visit& v) {
  return (v.Vertical == 1 || v.Vertical == 10) && (v.Horizontal == 1 || v.Horizontal == 10);
}

// Runs at the start of ShowLocation. Any answer but Y, or having no turn left, leaves the position
// as it was.
void CornerPassage(Visit& v) {
  const door::ColourCodes& c = v.c();
  std::string answer = v.door.AskKey(
      c.yellow + "You see a passage here going down! Would you like to take it?" + c.green +
          " [Y/N]",
      "YN");
  v.door.NewLines(1);
  if (answer != "Y") return;
  if (v.TurnsLeft < 1) {
    v.door.PrintLine(c.white + "Sorry not enough turns left to take passage!");
    v.door.NewLines(1);
    ContinuePrompt(v);
    v.door.NewLines(1);
    return;
  }
  v.door.PrintLine(c.white + "You emerge in the opposite end of the Mansion!");
  v.door.StatusLine("This guy is lost for days!");
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
  // Each corner links to the diagonally opposite one.
  v.Vertical = 11 - v.Vertical;
  // 11 - 1 is 10 and 11 - 10 is 1, so (1,10) becomes (10,1), which is again a corner. ShowLocation
  // tests for a corner once per call, so the way back is offered on the next display, not in this
  // one.
  v.Horizontal = 11 - v.Horizontal;
}

// Relies on MovePlayer having taken the turn already; called from elsewhere it would give a turn
// away.
void WallBump(Visit& v) {
  v.door.StatusLine("I swear this guy can't read?");
  v.door.NewLines(1);
  v.door.PrintLine(v.c().cyan + "I believe you are rubbing noses with a wall.");
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
  ++v.TurnsLeft;  // a stopped move costs nothing
}

void BloodStains(Visit& v) {
  v.door.NewLines(1);
  v.door.PrintLine(v.c().red + "You see blood stains on the carpet here!");
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
}

// A direction's word for the screen and the record, with its change to Vertical and Horizontal.
// Row 1 is the north edge, so North is -1.
struct Step {
  const char* word;
  int dv, dh;
};

Step StepOf(Direction d) {
  switch (d) {
    case Direction::North: return {"North", -1, 0};
    case Direction::South: return {"South", 1, 0};
    case Direction::East: return {"East", 0, 1};
    case Direction::West: return {"West", 0, -1};
  }
  // Reached only by a value outside the four directions; the function must still return something.
  return {"North", -1, 0};
}

}  // namespace

void ShowLocation(Visit& v) {
  const door::ColourCodes& c = v.c();
  // Comes before anything is read or drawn, since taking the passage changes the cell that all the
  // lines below describe.
  if (OnCorner(v)) CornerPassage(v);
  // Other nodes take and drop weapons while this caller reads the menu.
  ReadWeaponsNow(v);
  v.door.ClearScreen();
  v.door.PrintLine(c.magenta + "Location " + CellText(v.Vertical, v.Horizontal));
  std::string_view room = MapCell(v.Vertical, v.Horizontal);
  if (room == kHallway) {
    v.door.PrintLine(c.white + "You are in a Hallway");
  } else {
    v.door.PrintLine(c.white + "You are in the " + std::string(room));
  }
  const std::string& weapon = v.WeaponGrid[v.Vertical][v.Horizontal];
  if (!weapon.empty()) v.door.PrintLine(c.yellow + "You see the " + weapon);
  // A copy, unlike the weapon above: QuestionSuspect gets the whole visit, and the name must
  // outlast a grid replaced meanwhile.
  const std::string suspect = v.SuspectGrid[v.Vertical][v.Horizontal];
  if (!suspect.empty()) {
    v.door.PrintLine(c.green + "You see " + suspect);
    v.door.NewLines(1);
    QuestionSuspect(v, suspect);
  }
  // The blank stands where a minus sign would, so 12 shows as " 12".
  std::string turns = (v.TurnsLeft >= 0 ? " " : "") + Number(v.TurnsLeft);
  v.door.PrintLine("You have " + c.cyan + turns + " Turns left!");
  if (v.random.Draw(17) == v.PeepHoleNumber) PeepHole(v);
  v.door.NewLines(2);
}

// Expects the caller to have checked TurnsLeft. The turn is taken first and WallBump returns it.
// True means the position changed, which lets Dispatch end its pass; after false it goes on
// testing the key.
bool MovePlayer(Visit& v, Direction d) {
  Step step = StepOf(d);
  --v.TurnsLeft;
  v.door.PrintLine(v.c().white + "Moving " + step.word);
  v.record.LastMove = step.word;
  v.door.NewLines(1);
  int vertical = v.Vertical + step.dv;
  int horizontal = v.Horizontal + step.dh;
  // Must come before MapCell, which subtracts 1 and indexes without a check: North from (1,5)
  // gives row 0.
  if (vertical < 1 || vertical > 10 || horizontal < 1 || horizontal > 10) {
    WallBump(v);
    return false;
  }
  v.Vertical = vertical;
  v.Horizontal = horizontal;
  std::string_view room = MapCell(vertical, horizontal);
  // Rooms are compared by name, so a murder in the "Bathroom" stains both (10,1) and (10,10).
  // Hallway cells all share one text and are left out.
  if (room != kHallway && room == v.MurderRoom) BloodStains(v);
  return true;
}

void ShowPositionSummary(Visit& v) {
  const door::ColourCodes& c = v.c();
  const std::string columns = "                       1 2 3 4 5 6 7 8 9 10";
  const std::string cells = "- - - - - - - - - -";
  v.door.ClearScreen();
  v.door.PrintLine(c.yellow + columns);
  for (int k = 1; k <= 9; ++k) {
    // 21 blanks, one digit and a blank make 23 columns, as do 20 blanks and "10 " in the last row,
    // so the cells line up.
    v.door.PrintLine(std::string(21, ' ') + Number(k) + " " + c.blue + cells + c.yellow + " " +
                     Number(k));
  }
  v.door.PrintLine(std::string(20, ' ') + "10 " + c.blue + cells + c.yellow + " 10");
  v.door.PrintLine(c.yellow + columns);
  v.door.NewLines(2);
  v.door.PrintLine(c.green + "The last move you made was " + gamefiles::Trimmed(v.record.LastMove) +
                   " into location " + CellText(v.Vertical, v.Horizontal));
  v.door.PrintLine(c.magenta + Number(v.Vertical) + " Is your Vertical Position. (North/South)");
  v.door.PrintLine(c.cyan + Number(v.Horizontal) + " Is your Horizontal Position. (East/west)");
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
}

}  // namespace game
