// Opening the shared record files of notes and teams, which a fresh
// installation may not hold yet.
#pragma once

#include <cstddef>
#include <string_view>

#include "gamefiles/locked_file.h"
#include "gamefiles/record_file.h"
#include "gamefiles/status.h"

namespace game {

// Opens `name` under `sharing` without creating it. A file that does not
// exist is not an error: `present` is false, `out` stays closed and the
// caller treats it as a file of no records.
gamefiles::Status OpenRecordsIfPresent(std::string_view name, std::size_t recordSize,
                                       gamefiles::Sharing sharing, gamefiles::RecordFile& out,
                                       bool& present);

}  // namespace game
