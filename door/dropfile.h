// The drop file: the facts a BBS leaves about its caller, in one of eight
// layouts. The type is found on the upper-cased path; the path is opened as
// given. Text layouts end their lines with LF or CR LF.
#pragma once

#include <string>
#include <string_view>

#include "door/door.h"

namespace door {

enum class DropFileType {
  None = 0,
  Dorinfo = 1,
  DoorSys = 2,
  InfoBbs = 3,
  CallInfo = 4,
  SfDoors = 5,
  ChainTxt = 6,
  PcBoard = 7,
  Door32 = 8,
};

// Searches the whole upper-cased path for the layouts' keys in order, each
// match replacing the one before; None when no key matches.
DropFileType DetectDropFileType(std::string_view path);
const char* DropFileTypeName(DropFileType type);

struct DropFile {
  DropFileType type = DropFileType::None;
  CallerFacts facts;
  // DOOR32.SYS only: how the host hands the caller over (0 local, 1 serial,
  // 2 telnet) and its descriptor; -1 when the file does not say.
  int commType = -1;
  long commHandle = -1;
  int node = 0;
};

struct DropFileResult {
  enum class Status { Ok, NotFound, Unreadable, TooShort, NotText };
  Status status = Status::Ok;
  DropFile file;
  // For the sysop when not Ok: one line naming the file and what is wrong.
  std::string message;
  bool ok() const { return status == Status::Ok; }
};

DropFileResult ReadDropFile(const std::string& path);
// The layout of `type` applied to a file's bytes (`path` only names it in
// messages).
DropFileResult ParseDropFile(const std::string& path, DropFileType type, std::string_view bytes);

// "ERROR: <path> not found or BBS type not recognized"
std::string DropFileNotFoundText(const std::string& path);

}  // namespace door
