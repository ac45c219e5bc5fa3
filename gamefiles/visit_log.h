// The visit log and the visit records: who plays now, and how each visit
// ended. See visit_log.cpp for the design.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamefiles/status.h"

namespace gamefiles {

// What a visit record holds. Times are local, "YYYY-MM-DDTHH:MM:SS".
struct VisitFacts {
  std::string start;
  std::string seen;        // the last time the visit was heard of
  std::string line;        // "local", or the caller's line ("port 1")
  int vertical = 0, horizontal = 0;
  std::string playerJson;  // the name as a JSON string, quotes and all
  std::string player;      // the name as stored (code page 437)
};

// The record of the visit this process plays, write-locked for as long as
// the process lives.
class VisitRecord {
 public:
  VisitRecord() = default;
  ~VisitRecord();
  VisitRecord(const VisitRecord&) = delete;
  VisitRecord& operator=(const VisitRecord&) = delete;

  // Writes the record. A visit that cannot write one plays on unrecorded.
  Status Begin(const VisitFacts& facts);
  // The visit's place and the time it was there (rewritten only when the
  // place changed or a minute has passed).
  void Seen(int vertical, int horizontal, const std::string& now);
  // Appends the visit's line to the log (`ended` is how) and removes the
  // record.
  void End(const std::string& now, std::string_view ended);
  bool active() const { return fd_ >= 0; }

 private:
  void Write();
  static constexpr std::size_t kUnknownLength = static_cast<std::size_t>(-1);
  int fd_ = -1;
  std::size_t length_ = kUnknownLength;  // the record's length on disk
  std::string path_;
  VisitFacts facts_;
};

// One visit record as found in the game directory.
struct FoundVisit {
  bool live = false;  // its visit still runs
  VisitFacts facts;
};

// Every readable visit record, live or gone.
std::vector<FoundVisit> ListVisits();

// Writes the "killed" line of every visit whose process is gone without
// ending (killed, a power cut), from its record, and removes the record.
// `count` tells how many. Run by the game's start-up and by nightly.
void CloseGoneVisits(int& count);

// The log's line for a visit; `ended` as End takes it.
std::string VisitLine(const VisitFacts& facts, const std::string& end, std::string_view ended);

// Appends one line in one write; a log grown past kVisitLogBound gets no
// more lines until nightly rotates it.
Status AppendVisitLine(const std::string& line);

// nightly's rotation: a log of kVisitLogRotate bytes or more becomes the
// one old log (replacing the one before), and the game starts a new one.
Status RotateVisitLog(bool& rotated);

// Whole minutes from one "YYYY-MM-DDTHH:MM:SS" to another; 0 for texts that
// are no such times or an end before the start.
int MinutesBetween(std::string_view start, std::string_view end);

inline constexpr const char* kVisitLog = "visits.log";
inline constexpr const char* kOldVisitLog = "visits.log.1";
inline constexpr std::string_view kVisitPrefix = ".sleuther.visit.";
inline constexpr std::uint64_t kVisitLogBound = 8u << 20;
inline constexpr std::uint64_t kVisitLogRotate = 1u << 20;

}  // namespace gamefiles
