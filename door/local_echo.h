// The mirrored call as the local terminal receives it. The door sends text
// in pieces that may split an escape sequence; an unfinished sequence is
// held back until its end arrives, so a status write never lands inside one.
// Sequences that would reach into the status area are kept inside the text
// window. The bytes stay code page 437 (the console translates them for a
// UTF-8 terminal).
#pragma once

#include <string>
#include <string_view>

namespace door {

class LocalEcho {
 public:
  explicit LocalEcho(int windowRows) : windowRows_(windowRows) {}

  // Terminal bytes for a piece of the mirrored stream (form feeds are the
  // door's business and do not come here).
  std::string Translate(std::string_view in);
  // An unfinished escape sequence is held.
  bool Holding() const { return !held_.empty(); }
  // The stream has saved the cursor and not yet restored it: a status write
  // now would lose that saved position.
  bool SaveOpen() const { return saveOpen_; }
  // The stream erased part of the screen that may include the status area.
  bool TakeStatusDamaged() {
    bool d = statusDamaged_;
    statusDamaged_ = false;
    return d;
  }

 private:
  void Plain(unsigned char b, std::string& out);
  void Finish(std::string& out);

  int windowRows_;
  std::string held_;
  bool saveOpen_ = false;
  bool statusDamaged_ = false;
};

}  // namespace door
