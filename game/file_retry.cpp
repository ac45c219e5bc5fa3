// Placeholder until the retry handler lands.
#include "game/file_retry.h"

namespace game {
void FileRetryHandler(Visit& v, const gamefiles::Status&) { v.door.ExitDoor(); }
}  // namespace game
