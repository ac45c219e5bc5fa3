// How the sysop's tool changes the game's files while visits play: every
// file a change touches is taken at once with the mystery lock alone (the
// way a new mystery is committed), so no visit's operation comes between
// the reads and the writes, and the new contents land together or not at
// all. Files of records are read and rewritten in batches, never whole in
// memory, so a game of a million players costs no more memory than one of
// ten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "admin/patience.h"
#include "gamefiles/file_set.h"
#include "gamefiles/status.h"

namespace admin {

// Takes `names` (those that exist) for one change, waiting through
// `patience` while another program holds one of them.
gamefiles::Status TakeFiles(const std::vector<std::string>& names, const Patience& patience, gamefiles::FileSet& out);

// Changes a record in place; true when it changes it. Called with the
// record's number (from 1); with `apply` false only to ask whether it
// would (any counting belongs to the calls with `apply` true).
using RecordEdit = std::function<bool(std::size_t number, std::span<std::uint8_t> record, bool apply)>;
// Looks at a record without changing it.
using RecordVisit = std::function<void(std::size_t number, std::span<const std::uint8_t> record)>;

// Every whole record of a taken file, in order; nothing when it is missing.
gamefiles::Status VisitRecords(const gamefiles::FileSet& set, const std::string& name, std::size_t size,
                               const RecordVisit& visit);

// Runs `edit` over every whole record of a taken file and, when any record
// changed, stages the new content (a torn tail kept as it is). `changed`
// tells whether it did.
gamefiles::Status EditRecords(gamefiles::FileSet& set, const std::string& name, std::size_t size,
                              const RecordEdit& edit, bool& changed);

// Stages the taken file without its record `number` (the records after it
// move up one place).
gamefiles::Status DropRecord(gamefiles::FileSet& set, const std::string& name, std::size_t size, std::size_t number);

// The whole content of a small taken file (a line file); "" when missing.
gamefiles::Status ReadTaken(const gamefiles::FileSet& set, const std::string& name, std::string& content);

// The record at `number` (from 1) of a taken file; false when there is none.
gamefiles::Status ReadTakenRecord(const gamefiles::FileSet& set, const std::string& name, std::size_t size,
                                  std::size_t number, std::vector<std::uint8_t>& record, bool& found);

}  // namespace admin
