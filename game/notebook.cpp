// The detective notebook (22 marks and the blood-stained room) and the two
// clues that name an innocent: questioning a suspect and the peep-hole.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "door/text.h"
#include "game/catalogue.h"
#include "game/commands.h"

namespace game {
namespace {

// The printed labels; label 4 keeps its own spelling, it is never compared.
constexpr std::array<std::string_view, 11> kWeaponLabels = {
    "{1}  Keyboard Cable           ", "{2}  Chip Puller              ",
    "{3}  Soldering Iron           ", "{4}  Coprocesser Removal Tool ",
    "{5}  Hard Disk                ", "{6}  IBM A/T Case             ",
    "{7}  Screwdriver              ", "{8}  Rom Inserter             ",
    "{9}  Shorted out Power Cord   ", "{10} Mac CRT Discharger       ",
    "{11} BFH                      "};
// The order is tied to the notebook: the label numbered 12 belongs to mark 12, and so on to 22.
// Moving a label would put a player's marks beside the wrong name.
constexpr std::array<std::string_view, 11> kSuspectLabels = {
    "  {12} Larry Laserjet  ", "  {13} Katie Keyboard  ", "  {14} Peter Procom    ",
    "  {15} Quigly Quantum  ", "  {16} Cory Cumulus    ", "  {17} Eliza Epson     ",
    "  {18} Tommy Toshiba   ", "  {19} Dennis Dell     ", "  {20} Veronica Vax    ",
    "  {21} Diane Dec       ", "  {22} Snidely Sysdyne "};
// Equal widths keep the marks in a straight column, since each mark is printed directly after its
// label.
static_assert(std::all_of(kWeaponLabels.begin(), kWeaponLabels.end(),
                          [](std::string_view l) { return l.size() == 30; }));
static_assert(std::all_of(kSuspectLabels.begin(), kSuspectLabels.end(),
                          [](std::string_view l) { return l.size() == 23; }));

constexpr std::size_t kMarks = 22;
// One past the last mark, so the same number entry can serve both the marks and the blood room.
constexpr int kBloodRoomItem = 23;
const std::string kRule(57, '-');

void EndOfScreen(Visit& v) {
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
}

std::string WhiteOnBlue(const Visit& v) { return v.c().bgBlue + v.c().white; }

// Positions count from 1, and 0 must not be passed because it would index before the start. A
// notebook shorter than the position shows a blank instead of being read past its end.
char MarkAt(const std::string& notebook, std::size_t position) {
  return position <= notebook.size() ? notebook[position - 1] : ' ';
}

void ToggleMark(Visit& v, long position) {
  std::string& notebook = v.record.Notebook;
  // Fills a short notebook with unset marks first, so that the write below stays inside the
  // string. The position itself must already be 1 to 22, which ApplyValue checks.
  if (notebook.size() < kMarks) notebook.resize(kMarks, '-');
  char& mark = notebook[position - 1];
  // Anything other than an X counts as unset and becomes an X.
  mark = mark == 'X' ? '-' : 'X';
}

// A blood-room coordinate as the record holds it: the entry as typed,
// blank-padded to the field's two characters.
std::string CoordinateField(std::string entry) {
  // "5" becomes "5 ", and "10" stays as it is. ShowNotebookScreen trims the blank again.
  entry.resize(2, ' ');
  return entry;
}

bool IsCoordinate(const std::string& entry) {
  double value = door::LeadingValue(entry);
  return value >= 1 && value <= 10;
}

// Both coordinates, asked until each is 1 to 10; a bad second one asks for
// both again.
void AskBloodRoom(Visit& v) {
  // There is no way out without a valid pair, not even with an empty entry that fails the range
  // test.
  for (;;) {
    std::string first = v.door.InputLine(
        v.c().yellow + "Input First or Vertical Room Coordinate (The number before the comma)",
        WhiteOnBlue(v), 2);
    if (!IsCoordinate(first)) continue;
    // Stored before the second number is asked for. If that one is refused, this value stays in
    // the record until the next round's first number replaces it.
    v.record.BloodVertical = CoordinateField(first);
    std::string second = v.door.InputLine(
        v.c().green + "Input Second or Horizontal Room Coordinate (The number after the comma)",
        WhiteOnBlue(v), 2);
    if (!IsCoordinate(second)) continue;
    v.record.BloodHorizontal = CoordinateField(second);
    return;
  }
}

// One value of the player's entry: 23 asks for the blood room; 1 to 23
// otherwise toggles the mark at the rounded position when that is 1 to 22.
// False when the value is none of these.
bool ApplyValue(Visit& v, double value) {
  // Must be tested before the range check below, which also lets 23 through but would only return
  // true for it without asking anything.
  if (value == kBloodRoomItem) {
    AskBloodRoom(v);
    return true;
  }
  // The range is checked before rounding, so 0.9 is refused and does not become mark 1.
  if (value < 1 || value > kBloodRoomItem) return false;
  long position = door::RoundHalfEven(value);
  // A value such as 22.6 passes the range check but rounds to 23, which is no mark. Nothing is
  // toggled, yet the result is still true, so a list goes on to its next item.
  if (position >= 1 && position <= static_cast<long>(kMarks)) ToggleMark(v, position);
  return true;
}

// Items from left to right; the first one that is no item number ends the
// list, and the items after it are not looked at.
void ApplyList(Visit& v, std::string_view entry) {
  // With "3,40,5" mark 3 is toggled, 40 is refused and ends the list, and 5 is not reached. Marks
  // toggled before the refusal stay toggled. Naming a number twice toggles it twice and leaves it
  // as it was.
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = entry.find(',', start);
    std::string_view item = entry.substr(start, comma == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : comma - start);
    if (!ApplyValue(v, door::LeadingValue(item))) return;
    if (comma == std::string_view::npos) return;
    // After a trailing comma this equals the length of the entry, where substr still gives an
    // empty item and does not throw.
    start = comma + 1;
  }
}

// The clamp makes sure that n - 1 is 0 to 9 when the callers use it as an index into the names.
int DrawClueNumber(Visit& v) { return std::clamp(v.random.Draw(10), 1, 10); }

}  // namespace

// Draws only what it is handed and does not look at v.record, so it can also show a notebook other
// than the caller's.
void ShowNotebookScreen(Visit& v, const std::string& notebook, const std::string& bloodVertical,
                        const std::string& bloodHorizontal) {
  v.door.ClearScreen();
  v.door.PrintLine(v.c().yellow + "     WEAPONS                          SUSPECTS");
  v.door.PrintLine(v.c().green + kRule);
  v.door.NewLines(1);
  for (std::size_t row = 1; row <= 11; ++row) {
    // Only the first row sets the colour; the rows after it carry on in cyan because nothing in
    // them changes it.
    std::string line = row == 1 ? v.c().cyan : std::string();
    line += kWeaponLabels[row - 1];
    line += MarkAt(notebook, row);
    line += kSuspectLabels[row - 1];
    // The suspects' marks follow the 11 weapon marks: row 3 shows mark 3 on the left and mark 14
    // on the right.
    line += MarkAt(notebook, row + 11);
    v.door.PrintLine(line);
  }
  v.door.PrintLine(v.c().green + kRule);
  v.door.PrintLine(v.c().yellow + "{23} Blood Room Location  (" + door::TrimRight(bloodVertical) +
                   "," + door::TrimRight(bloodHorizontal) + ")");
}

// Redraws after each entry, so the player sees his changes at once, until he enters an empty line.
// Only the record in memory is changed here; nothing is written to a file.
void EditNotebook(Visit& v) {
  for (;;) {
    ShowNotebookScreen(v, v.record.Notebook, v.record.BloodVertical, v.record.BloodHorizontal);
    v.door.NewLines(1);
    v.door.PrintLine(v.c().green + "If inputing more than one number SEPERATE by a comma (1,2,3)");
    std::string entry = v.door.InputLine("OR PRESS RETURN ", WhiteOnBlue(v), 20);
    if (entry.find(',') != std::string::npos) {
      ApplyList(v, entry);
      continue;
    }
    if (entry.empty()) return;
    // The result is not needed: a refused number changes nothing, and the screen is simply drawn
    // again.
    ApplyValue(v, door::LeadingValue(entry));
  }
}

void QuestionSuspect(Visit& v, const std::string& suspectName) {
  // Checked before the question is put, so the charge of three at the end cannot take the count
  // below zero: 3 turns become 0.
  if (v.TurnsLeft < 3) {
    v.door.PrintLine(v.c().white + "You do not have enough turns to question this suspect!");
    EndOfScreen(v);
    return;
  }
  v.door.NewLines(1);
  std::string key = v.door.AskKey(
      v.c().yellow + "Would you like to question this supect? It will cost three (3) turns!" +
          v.c().cyan + " [Y/N] ",
      "YN");
  if (key != "Y") return;
  int n;
  // Draws again while the name is the murder weapon, so the clue always names an innocent one. The
  // solution and the catalogue must spell the weapons alike, or this comparison would let the real
  // one through.
  do {
    v.door.NewLines(1);
    n = DrawClueNumber(v);
  } while (kWeaponNames[n - 1] == v.MurderWeapon);
  v.door.NewLines(1);
  v.door.PrintLine(v.c().magenta + suspectName + " has seen the " + v.c().cyan +
                   std::string(kWeaponNames[n - 1]));
  EndOfScreen(v);
  // Charged only after the clue has been shown; an answer of N returns earlier and costs nothing.
  v.TurnsLeft -= 3;
}

// Works like the questioning but names a suspect who is not the murderer, and takes no turns for
// it.
void PeepHole(Visit& v) {
  v.door.NewLines(1);
  std::string key = v.door.AskKey(v.c().yellow +
                                      "Very Lucky, you spotted a peep-hole! Would you like to look?" +
                                      v.c().green + " [Y/N]",
                                  "YN");
  if (key != "Y") {
    v.door.NewLines(1);
    return;
  }
  int n;
  do {
    n = DrawClueNumber(v);
  } while (kSuspectNames[n - 1] == v.Murderer);
  v.door.NewLines(2);
  v.door.PrintLine(v.c().magenta + "Looking through the hole you spot " + v.c().cyan +
                   std::string(kSuspectNames[n - 1]));
  EndOfScreen(v);
}

}  // namespace game
