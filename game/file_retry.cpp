#include "game/file_retry.h"

#include <string>

#include "game/commands.h"

namespace game {

void FileRetryHandler(Visit& v, const gamefiles::Status& status) {
  if (status.ok()) return;
  if (status.busy()) {
    // 55 (already open) and 70 (refused) are the codes that may clear up.
    int code = status.code == 55 ? 55 : 70;
    v.door.PrintLine("Error " + std::to_string(code) +
                     ". NetWork seems to be backing up. Lets try again..");
    v.door.NewLines(1);
    v.door.NewLines(1);
    ContinuePrompt(v);
    v.door.NewLines(1);
    return;
  }
  // Nothing for the caller, but the sysop must learn which file broke.
  v.door.ReportToSysop(status.file + ": " + status.reason);
  v.door.SetEnding("file error");
  v.door.ExitDoor();
}

}  // namespace game
