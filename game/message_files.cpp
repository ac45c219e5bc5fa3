/*
 * Opens a record file that may not exist yet, and turns a failed open into success without records
 * when a second look does not find the name.
 */
#include "game/message_files.h"

#include <sys/stat.h>

#include "gamefiles/file_calls.h"

namespace game {

namespace {

bool Exists(std::string_view name) {
  struct stat st {};
  return gamefiles::sys::Stat(gamefiles::ResolveName(name), &st) == 0;
}

}  // namespace

gamefiles::Status OpenRecordsIfPresent(std::string_view name, std::size_t recordSize,
                                       gamefiles::Sharing sharing, gamefiles::RecordFile& out,
                                       bool& present) {
  gamefiles::Status status = gamefiles::RecordFile::Open(name, recordSize, sharing, false, out);
  // Only Kind::Failed leads to that look; other errors go back unchanged.
  present = status.ok();
  // The open failed because there is nothing to open: no records.
  if (status.kind == gamefiles::Status::Kind::Failed && !Exists(name)) return gamefiles::Status::Ok();
  return status;
}

}  // namespace game
