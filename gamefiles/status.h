// The outcome of one file operation. A refused lock is Busy (the caller is
// asked to press C and the operation runs again); anything else that goes
// wrong is Failed, with the file and the reason for the sysop.
#pragma once

#include <string>
#include <utility>

namespace gamefiles {

struct Status {
  enum class Kind { Ok, Busy, Failed };
  Kind kind = Kind::Ok;
  int code = 0;  // 70 for a refused lock
  std::string file;
  std::string reason;

  bool ok() const { return kind == Kind::Ok; }
  bool busy() const { return kind == Kind::Busy; }
  static Status Ok() { return {}; }
  static Status Busy(std::string file) { return {Kind::Busy, 70, std::move(file), "locked by another node"}; }
  static Status Failed(std::string file, std::string reason) {
    return {Kind::Failed, 0, std::move(file), std::move(reason)};
  }
};

}  // namespace gamefiles
