// A game directory for scripted visits: every data file a visit reads, with
// a known mystery, and helpers to read back what a visit left.
#pragma once

#include <string>
#include <vector>

#include "door/colours.h"
#include "gamefiles/records.h"
#include "tests/support/visit_harness.h"

namespace sleuther_test {

// One grid cell holding a name.
struct Placement {
  int vertical, horizontal;
  std::string name;
};
// Where a fresh GameDir puts things: the weapons at (2,1) to (2,10) and
// (3,1) in catalogue order, the suspects at (4,1) to (4,10) and (5,2). The
// Foyer, its neighbours, the corners and the Kitchen stay empty.
std::vector<Placement> DefaultWeapons();
std::vector<Placement> DefaultSuspects();

class GameDir : public TempDir {
 public:
  // A fresh mystery: accuse.dat "Screwdriver" / "Dennis Dell" / "Kitchen",
  // count.dat " 5", lastwin.dat "Nobody has won yet.", an empty fame.dat,
  // sleuther.cfg with a 60-minute limit, wea.dat and sus.dat with the
  // weapons and suspects of DefaultWeapons()/DefaultSuspects(), an empty
  // players.dat and MESSAGES.DAT, TEAMS.DAT holding the "NOTHING"
  // placeholder, small welcome.ans and welcome.asc that end in "Press C".
  GameDir();

  void SetSolution(const std::string& weapon, const std::string& suspect, const std::string& room);
  void SetDay(const std::string& countLine);   // the line of count.dat, e.g. " 11"
  // Grid cells (1-based); an empty name empties the cell. Writes the file.
  void PlaceWeapon(int vertical, int horizontal, const std::string& name);
  void PlaceSuspect(int vertical, int horizontal, const std::string& name);
  void ClearGrids();  // both grids empty (100 empty lines each)

  void AddPlayer(const gamefiles::PlayerRecord& record);
  std::vector<gamefiles::PlayerRecord> Players() const;
  std::vector<std::string> WeaponLines() const;  // wea.dat split at CR LF (100 entries)
};

// A stored player: name, position, last move, notebook and date as given,
// everything else as a new player's record would hold it.
gamefiles::PlayerRecord MakePlayer(const std::string& name, int vertical, int horizontal,
                                   const std::string& lastPlayDate = "12-19-2026",
                                   const std::string& lastMove = "North");

// The caller's part of the start-up up to the first menu: C at the welcome
// screen, C after the keypad hint, C after the position summary, C after
// "End of messages......". Pass the messages shown in between yourself when
// a test has any.
std::vector<Step> StartUpSteps();

// What the caller receives for the common pause "Press {C} to {C}ontinue."
std::string ContinueBytes(const door::ColourCodes& c);

// The part of `output` standing where `expected` should: from the first
// occurrence (at or after `from`) of expected's first line, as long as
// `expected`; compare it with EXPECT_EQ to see where the bytes differ.
std::string ScreenAt(const std::string& output, const std::string& expected,
                     std::size_t from = 0);

// The menu's last line, to wait for before typing a command key.
inline const char* kMenuPrompt = "Please Choose a Key";

struct PlayOptions {
  VisitOptions visit;                    // caller, start time ...; workDir is set to the GameDir
  std::vector<double> randomFractions{0.0};  // the game's draws (0.0: no peep-hole, clue 1)
  std::string restartProgram;            // "" : a stand-in that writes nothing
  // Descriptors of this process that stand for another node's open files
  // (locks held by the test): closed in the visit's process at its start,
  // so that only this process holds them and can let go.
  std::vector<int> notInherited;
  int minutesWhenNotConfigured = 0;  // GameOptions' limit for a caller whose host sets none
};

// A whole visit of `sleuther` in `dir`, the caller typing `steps`.
VisitResult PlayVisit(const GameDir& dir, const std::vector<Step>& steps,
                      const PlayOptions& options = {});

}  // namespace sleuther_test
