// Keyboard bytes turned into PC keys, for the local keyboard and for the
// caller's terminal. A terminal sends an ordinary key as its byte (DEL for
// Backspace), an extended key (arrows, editing and function keys) as an
// ESC "[" or ESC "O" sequence, and, on the local keyboard, ALT plus a key as
// ESC followed by the key or as the key's character plus 128 in UTF-8. A
// lone ESC is the Escape key, told apart from the start of a sequence by a
// short escape delay. The decoder is a small table-driven state machine in
// the manner of tmux's tty-keys.c.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace door {

struct LocalKey {
  std::string text;  // one character, or "\0" plus the scan code
  bool alt = false;  // ALT held: `scan` names the key, `text` is empty
  int scan = 0;
};

// PC scan codes of the keys the door knows by name.
namespace scan {
constexpr int kAltR = 19, kAltX = 45, kAltH = 35, kAltJ = 36, kAltC = 46;
constexpr int kAltMinus = 130, kAltEquals = 131;
constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79;
constexpr int kPgUp = 73, kPgDn = 81, kIns = 82, kDel = 83, kF1 = 59, kF10 = 68;
}  // namespace scan

// The text of an extended key: code 0, then the scan code.
std::string ExtendedKeyText(int scanCode);

// The wait after an ESC before it counts as the Escape key.
constexpr int kEscapeDelayMs = 50;

// Whose keyboard the bytes come from. The caller's terminal has no ALT keys
// (ESC and a key are two keys) and an unfinished sequence is given back as
// typed; the local keyboard's ESC and a key are ALT plus the key.
enum class Keyboard { Local, Caller };

class KeyDecoder {
 public:
  enum class Match { Complete, Partial, Invalid };

  explicit KeyDecoder(Keyboard keyboard = Keyboard::Local) : keyboard_(keyboard) {}

  // Decodes bytes into keys; an unfinished sequence is held for the next
  // call or for EscapeDelayExpired.
  void Feed(std::string_view bytes, std::deque<LocalKey>& keys);
  // True while an ESC or an unfinished sequence is held.
  bool Holding() const { return !held_.empty(); }
  // The escape delay passed: what is held is settled (a lone ESC is Escape).
  void EscapeDelayExpired(std::deque<LocalKey>& keys);
  // Forgets what is held.
  void Clear() { held_.clear(); }
  // When the typed bytes are UTF-8 (the local keyboard only): characters of
  // code page 437 arrive as their byte, and a character 128 plus a letter,
  // digit, minus or equals is ALT plus that key.
  void SetUtf8(bool on) { utf8_ = on; }

  // How the held bytes stand against the key table (for tests).
  static Match Classify(std::string_view held, LocalKey& key, std::size_t& used,
                        Keyboard keyboard = Keyboard::Local);

 private:
  void Drain(std::deque<LocalKey>& keys);
  bool DrainUtf8(std::deque<LocalKey>& keys);
  Keyboard keyboard_;
  std::string held_;
  bool utf8_ = false;
};

}  // namespace door
