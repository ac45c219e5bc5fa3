#include "door/keys.h"

#include "door/cp437.h"

namespace door {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kDel = '\x7f';
// Held bytes of an unfinished sequence beyond which it is dropped.
constexpr std::size_t kLongestSequence = 32;

struct Sequence {
  const char* bytes;  // after the ESC
  int scan;
};

// What xterm, the Linux console and rxvt send for the PC's extended keys.
constexpr Sequence kSequences[] = {
    {"[A", scan::kUp},     {"OA", scan::kUp},     {"[B", scan::kDown},   {"OB", scan::kDown},
    {"[C", scan::kRight},  {"OC", scan::kRight},  {"[D", scan::kLeft},   {"OD", scan::kLeft},
    {"[H", scan::kHome},   {"OH", scan::kHome},   {"[1~", scan::kHome},  {"[7~", scan::kHome},
    {"[F", scan::kEnd},    {"OF", scan::kEnd},    {"[4~", scan::kEnd},   {"[8~", scan::kEnd},
    {"[2~", scan::kIns},   {"[3~", scan::kDel},   {"[5~", scan::kPgUp},  {"[6~", scan::kPgDn},
    {"OP", 59},  {"[11~", 59}, {"[[A", 59},
    {"OQ", 60},  {"[12~", 60}, {"[[B", 60},
    {"OR", 61},  {"[13~", 61}, {"[[C", 61},
    {"OS", 62},  {"[14~", 62}, {"[[D", 62},
    {"[15~", 63}, {"[[E", 63},
    {"[17~", 64}, {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68},
};

struct AltKey {
  char key;
  int scan;
};

// ALT plus a key, by the key's PC scan code.
constexpr AltKey kAltKeys[] = {
    {'q', 16}, {'w', 17}, {'e', 18}, {'r', scan::kAltR}, {'t', 20}, {'y', 21}, {'u', 22},
    {'i', 23}, {'o', 24}, {'p', 25}, {'[', 26}, {']', 27}, {'a', 30}, {'s', 31},
    {'d', 32}, {'f', 33}, {'g', 34}, {'h', scan::kAltH}, {'j', scan::kAltJ}, {'k', 37},
    {'l', 38}, {'z', 44}, {'x', scan::kAltX}, {'c', scan::kAltC}, {'v', 47}, {'b', 48},
    {'n', 49}, {'m', 50}, {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124},
    {'6', 125}, {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129},
    {'-', scan::kAltMinus}, {'=', scan::kAltEquals},
};

LocalKey Alt(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  LocalKey k;
  k.alt = true;
  for (const AltKey& a : kAltKeys) {
    if (a.key == c) k.scan = a.scan;
  }
  return k;
}

LocalKey Extended(int scanCode) {
  LocalKey k;
  k.text = ExtendedKeyText(scanCode);
  k.scan = scanCode;
  return k;
}

LocalKey Plain(char c) {
  LocalKey k;
  k.text = std::string(1, c == kDel ? '\b' : c);  // the terminal's Backspace is DEL
  return k;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
bool IsParameterOrIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x3F; }

// The keys whose character plus 128 a terminal that sets the eighth bit
// sends for ALT plus the key.
bool HasEighthBitAlt(char32_t c) {
  if (c < 0x80 || c > 0xFF) return false;
  char k = static_cast<char>(c - 0x80);
  return (k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9') || k == '-' || k == '=';
}

// Bytes of a UTF-8 character that starts with `lead`; 0 if not a lead.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A sequence broken off by a byte that cannot continue it, at `at`: the
// local keyboard drops what came before that byte; the caller's bytes are
// given back as typed, the ESC first.
KeyDecoder::Match BrokenOff(std::size_t at, Keyboard keyboard, LocalKey& key, std::size_t& used) {
  if (keyboard == Keyboard::Caller) {
    key = Plain(kEsc);
    used = 1;
    return KeyDecoder::Match::Complete;
  }
  used = at;
  return KeyDecoder::Match::Invalid;
}

}  // namespace

std::string ExtendedKeyText(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

KeyDecoder::Match KeyDecoder::Classify(std::string_view held, LocalKey& key, std::size_t& used,
                                       Keyboard keyboard) {
  if (held.empty()) return Match::Partial;
  if (held[0] != kEsc) {
    key = Plain(held[0]);
    used = 1;
    return Match::Complete;
  }
  if (held.size() == 1) return Match::Partial;
  char second = held[1];
  if (second != '[' && second != 'O') {
    // ESC ESC is an Escape, then whatever the second ESC starts; the caller
    // has no ALT, so ESC and a key are two keys.
    if (second == kEsc || keyboard == Keyboard::Caller) {
      key = Plain(kEsc);
      used = 1;
      return Match::Complete;
    }
    key = Alt(second);
    used = 2;
    return Match::Complete;
  }
  std::string_view body = held.substr(1);
  bool longer = false;
  for (const Sequence& s : kSequences) {
    std::string_view seq = s.bytes;
    if (StartsWith(body, seq)) {
      key = Extended(s.scan);
      used = 1 + seq.size();
      return Match::Complete;
    }
    if (StartsWith(seq, body)) longer = true;
  }
  if (longer) return Match::Partial;
  // Not in the table: a whole sequence is skipped as one key the door does
  // not know. ESC "O" takes one final character, ESC "[" parameters first.
  if (second == 'O') {
    if (IsFinal(static_cast<unsigned char>(held[2]))) {
      used = 3;
      return Match::Invalid;
    }
    return BrokenOff(2, keyboard, key, used);
  }
  for (std::size_t i = 2; i < held.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(held[i]);
    if (IsFinal(b)) {
      used = i + 1;
      return Match::Invalid;
    }
    if (!IsParameterOrIntermediate(b)) return BrokenOff(i, keyboard, key, used);
  }
  if (held.size() > kLongestSequence) {
    used = held.size();  // never ends: dropped whole
    return Match::Invalid;
  }
  return Match::Partial;
}

void KeyDecoder::Feed(std::string_view bytes, std::deque<LocalKey>& keys) {
  held_.append(bytes);
  Drain(keys);
}

// One UTF-8 character from the front of held_; false when it is not whole yet.
bool KeyDecoder::DrainUtf8(std::deque<LocalKey>& keys) {
  unsigned char lead = static_cast<unsigned char>(held_[0]);
  std::size_t len = Utf8Length(lead);
  if (len == 0) {
    held_.erase(0, 1);  // a stray continuation byte
    return true;
  }
  char32_t c = lead & (0xFF >> (len + 1));
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= held_.size()) return false;
    unsigned char b = static_cast<unsigned char>(held_[i]);
    if ((b & 0xC0) != 0x80) {
      held_.erase(0, i);  // cut short: what came is dropped, the byte starts afresh
      return true;
    }
    c = (c << 6) | (b & 0x3F);
  }
  held_.erase(0, len);
  if (HasEighthBitAlt(c)) {
    keys.push_back(Alt(static_cast<char>(c - 0x80)));
    return true;
  }
  int b = UnicodeToCp437(c);
  if (b >= 0) keys.push_back(Plain(static_cast<char>(b)));
  return true;
}

void KeyDecoder::Drain(std::deque<LocalKey>& keys) {
  while (!held_.empty()) {
    if (utf8_ && keyboard_ == Keyboard::Local && static_cast<unsigned char>(held_[0]) >= 0x80) {
      if (!DrainUtf8(keys)) return;
      continue;
    }
    LocalKey key;
    std::size_t used = 0;
    Match m = Classify(held_, key, used, keyboard_);
    if (m == Match::Partial) return;
    if (m == Match::Complete) keys.push_back(key);
    held_.erase(0, used == 0 ? 1 : used);
  }
}

void KeyDecoder::EscapeDelayExpired(std::deque<LocalKey>& keys) {
  if (held_.empty()) return;
  if (held_[0] != kEsc) {
    held_.clear();  // an unfinished UTF-8 character
    return;
  }
  if (keyboard_ == Keyboard::Caller) {
    // As typed: a human who types ESC and then "O" means those two keys.
    keys.push_back(Plain(kEsc));
    held_.erase(0, 1);
    Drain(keys);
    return;
  }
  if (held_.size() == 1) {
    keys.push_back(Plain(kEsc));
  } else if (held_.size() == 2) {
    keys.push_back(Alt(held_[1]));  // ALT-[ or ALT-O
  }
  held_.clear();
}

}  // namespace door
