// The main command loop: location, menu, one key, its command, again.
#include <array>
#include <string>

#include "door/keys.h"
#include "door/text.h"
#include "game/commands.h"
#include "game/visit_log.h"
#include "game/file_retry.h"

namespace game {

namespace {

// One line of the full menu's two columns: " (" key ") text".
std::string MenuEntry(const door::ColourCodes& c, char key, const char* text) {
  // The key must be a printable character. A 0 would put a NUL byte into the line, so the caller
  // has to leave out the empty right half of a row.
  return c.green + " (" + c.yellow + std::string(1, key) + c.green + text;
}

void ShowFullMenu(Visit& v) {
  const door::ColourCodes& c = v.c();
  v.door.PrintLine(c.yellow + "     Move (" + c.green + "N" + c.yellow + ") - (" + c.green + "S" +
                   c.yellow + ")");
  v.door.PrintLine(c.yellow + "          (" + c.green + "E" + c.yellow + ") - (" + c.green + "W" +
                   c.yellow + ")");
  v.door.NewLines(1);
  struct Row {
    char leftKey;
    const char* left;  // filled to 33 characters
    char rightKey;
    const char* right;
  };
  // Each text begins with the closing bracket because MenuEntry writes only the opening one. The
  // left texts that have a right neighbour are filled with blanks so that the second column lines
  // up; a null right text marks a row with one entry.
  static constexpr std::array<Row, 11> kRows = {{
      {'U', ") List Suspects                  ", 'P', ") List Weapons"},
      {'T', ") Take Weapon                    ", 'D', ") Drop Weapon"},
      {'I', ") Inventory                      ", 'C', ") Team Menu"},
      {'M', ") Make an Accusation             ", 'O', ") List other Players"},
      {'F', ") Hall of Fame                   ", 'X', ") eXpert Menu"},
      {'R', ") Remaining Time                 ", 'B', ") ReRead Messages"},
      {'Q', ") Quit and Return to BBS", 0, nullptr},
      {'A', ") Add Data to Detective Notebook", 0, nullptr},
      {'H', ") Help Docs Barney Fife style.", 0, nullptr},
      {'Z', ") More Help Docs. If you don't remember Mayberry RFD.", 0, nullptr},
      {'L', ") Leave a message to another player or all players.", 0, nullptr},
  }};
  for (const Row& row : kRows) {
    std::string line = MenuEntry(c, row.leftKey, row.left);
    // The text pointer decides, not the key, so a new row with one entry needs nullptr here as
    // well as the 0.
    if (row.right) line += MenuEntry(c, row.rightKey, row.right);
    v.door.PrintLine(line);
  }
}

void ShowMenu(Visit& v) {
  const door::ColourCodes& c = v.c();
  if (v.ExpertMenu) {
    v.door.PrintLine(c.green + "N-S-E-W-U-P-T-D-I-M-L-A-H-F-R-B-C-L-X-Q");
  } else {
    ShowFullMenu(v);
  }
  v.door.NewLines(1);
  v.door.PrintLine(c.bgBlue + c.yellow +
                   "                      Please Choose a Key                    ");
  // Puts the background back to black, or the blue of the bar would run on into whatever is
  // printed next.
  v.door.PrintLine(c.bgBlack);
}

// Letters match in either case; digits and everything else exactly.
bool IsKey(const std::string& key, char wanted) {
  // Cursor keys arrive as longer texts and must not match a letter by their first character. The
  // test also keeps key[0] from being read on an empty key.
  if (key.size() != 1) return false;
  char k = key[0];
  // Only the typed key is raised to upper case, so `wanted` has to be given as a capital: 'u'
  // matches 'U', but nothing would match a wanted 'u'.
  if (k >= 'a' && k <= 'z') k = static_cast<char>(k - 'a' + 'A');
  return k == wanted;
}

// The flag keeps the two callers' layouts apart: a refused move ends with an empty line after the
// prompt, a refused take does not.
void NoTurnsReply(Visit& v, const char* text, bool lastEmptyLine) {
  v.door.PrintLine(v.c().white + text);
  v.door.NewLines(1);
  ContinuePrompt(v);
  if (lastEmptyLine) v.door.NewLines(1);
}

// Only flips the flag; the change shows when the next pass of MainLoop draws the menu.
void ToggleExpertMenu(Visit& v) { v.ExpertMenu = !v.ExpertMenu; }
// The command table holds plain functions that take just the visit, so each help file needs a
// small wrapper to supply its name.
void ShowWhoText(Visit& v) { ShowHelp(v, "whotext.doc"); }
void ShowMoreHelp(Visit& v) { ShowHelp(v, "helptwo.txt"); }

// The letter, the keypad digit, and the cursor key of either keyboard.
struct MoveKey {
  char letter, digit;
  int cursor;
  Direction direction;
  const char* noTurns;
};
constexpr std::array<MoveKey, 4> kMoves = {{
    {'N', '8', door::scan::kUp, Direction::North, "You have no turns left!"},
    {'S', '2', door::scan::kDown, Direction::South, "You have no turns left!"},
    {'E', '6', door::scan::kRight, Direction::East, "you have no turns left!"},
    {'W', '4', door::scan::kLeft, Direction::West, "You have no turns left!"},
}};

bool IsMoveKey(const std::string& key, const MoveKey& move) {
  return IsKey(key, move.letter) || key == std::string(1, move.digit) ||
         key == door::ExtendedKeyText(move.cursor);
}

struct Command {
  char key;
  void (*run)(Visit&);
};
// After T, in the order the keys are tested.
constexpr std::array<Command, 14> kCommands = {{
    {'D', DropWeapon},    {'O', ListOtherPlayers},  {'Q', QuitGame},
    {'I', ShowInventory}, {'M', MakeAccusation},    {'H', ShowWhoText},
    {'Z', ShowMoreHelp},  {'F', ShowHallOfFame},    {'X', ToggleExpertMenu},
    {'A', EditNotebook},  {'R', ShowRemainingTime}, {'L', LeaveMessage},
    {'B', CheckMessages}, {'C', TeamMenu},
}};

// Tests the key against every command from the top; a successful move
// starts the next pass at once.
void Dispatch(Visit& v, const std::string& key) {
  // A move stopped by the wall does not return here. The key goes on through the remaining tests,
  // which is harmless as long as no other command uses N, S, E, W or a keypad digit.
  for (const MoveKey& move : kMoves) {
    if (!IsMoveKey(key, move)) continue;
    // MovePlayer takes the turn without looking at the count, so this test is what keeps a move
    // from starting with none left.
    if (v.TurnsLeft >= 1) {
      if (MovePlayer(v, move.direction)) return;
    } else {
      NoTurnsReply(v, move.noTurns, true);
      return;
    }
  }
  if (IsKey(key, 'U')) ListSuspects(v);
  if (IsKey(key, 'P')) ListWeapons(v);
  // Tested twice on purpose: a take that used the last turn is told so.
  if (IsKey(key, 'T') && v.TurnsLeft >= 1) TakeWeapon(v);
  if (IsKey(key, 'T') && v.TurnsLeft < 1) NoTurnsReply(v, "You have no turns left!", false);
  // The loop does not stop at a match. One key runs one command only because the letters in the
  // table differ from each other and from U, P and T.
  for (const Command& command : kCommands) {
    if (IsKey(key, command.key)) command.run(v);
  }
}

}  // namespace

void MainLoop(Visit& v) {
  for (;;) {
    // A mystery that ended while the caller read the last screen is told
    // before anything of it is shown again.
    LookForNewMysteryBetweenScreens(v);
    NoteWhereabouts(v);
    ShowLocation(v);
    ShowMenu(v);
    Dispatch(v, v.door.WaitKey());
  }
}

void ShowRemainingTime(Visit& v) {
  v.door.NewLines(1);
  v.door.PrintLine("You have  " + door::NumberText(static_cast<int16_t>(v.door.MinutesLeft())) +
                   " min. remaining.");
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
}

void ShowHelp(Visit& v, std::string_view fileName) {
  v.door.ClearScreen();
  v.door.PageFile(fileName);
  v.door.NewLines(1);
  ContinuePrompt(v);
  v.door.NewLines(1);
}

void QuitGame(Visit& v) {
  v.door.SetEnding("quit");
  v.door.PrintLine(v.c().red + "RETURNING TO BBS");
  SavePlayerRecord(v);
  v.door.ExitDoor();
}

}  // namespace game
