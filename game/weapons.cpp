// Placeholder until the weapons land.
#include "game/commands.h"

namespace game {
void LoadGrids(Visit&) {}
void ListSuspects(Visit&) {}
void ListWeapons(Visit&) {}
void TakeWeapon(Visit&) {}
void DropWeapon(Visit&) {}
void ShowInventory(Visit&) {}
void ReturnCarriedWeapon(Visit&) {}
void ReturnCarriedWeaponSilently(Visit&) {}
}  // namespace game
