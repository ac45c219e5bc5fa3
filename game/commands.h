// The game's operations, grouped by the file that owns them.
#pragma once

#include <string>
#include <string_view>

#include "game/visit.h"
#include "gamefiles/status.h"

namespace game {

// startup.cpp: the visit from the welcome screen to the main loop; never
// returns.
[[noreturn]] void RunGame(door::Door& door, const GameOptions& options);
// The common pause: "Press {C} to {C}ontinue." until C or c.
void ContinuePrompt(Visit& v);

// player_file.cpp
void FindPlayer(Visit& v);        // sets PlayerSlot, record, NewPlayer
void SavePlayerRecord(Visit& v);  // "Saving Data"

// main_loop.cpp
[[noreturn]] void MainLoop(Visit& v);
void ShowRemainingTime(Visit& v);
void ShowHelp(Visit& v, std::string_view fileName);
[[noreturn]] void QuitGame(Visit& v);

// mansion.cpp
void ShowLocation(Visit& v);
// One step; returns true when the move happened (a new pass begins), false
// when a wall stopped it (the dispatch goes on).
enum class Direction { North, South, East, West };
bool MovePlayer(Visit& v, Direction d);
void ShowPositionSummary(Visit& v);

// weapons.cpp
// WeaponGrid from wea.dat (after putting back the weapons of visits that are
// gone), SuspectGrid from sus.dat.
void LoadGrids(Visit& v);
// WeaponGrid as wea.dat holds it now, under a shared read that ends before
// anything waits for the caller.
void ReadWeaponsNow(Visit& v);
// A grid file's 100 cells; Failed when it holds fewer.
gamefiles::Status ReadGridFile(const char* name, Grid& grid);
void ListSuspects(Visit& v);
void ListWeapons(Visit& v);
void TakeWeapon(Visit& v);
void DropWeapon(Visit& v);
void ShowInventory(Visit& v);
void ReturnCarriedWeapon(Visit& v);
// Puts a carried weapon back without a word to the caller (the door's own
// endings); gives up quietly when wea.dat stays locked, leaving the weapon's
// hand record for the next program that looks.
void ReturnCarriedWeaponSilently(Visit& v);

// notebook.cpp
void EditNotebook(Visit& v);
// The notebook screen's first seven steps, for any player's notebook.
void ShowNotebookScreen(Visit& v, const std::string& notebook, const std::string& bloodVertical,
                        const std::string& bloodHorizontal);
void QuestionSuspect(Visit& v, const std::string& suspectName);
void PeepHole(Visit& v);

// accusation.cpp
void MakeAccusation(Visit& v);  // returns only when the player backs out
void ShowHallOfFame(Visit& v);
void ListOtherPlayers(Visit& v);

// teams.cpp
void TeamMenu(Visit& v);

// messages.cpp
void CheckMessages(Visit& v);
void LeaveMessage(Visit& v);

}  // namespace game
