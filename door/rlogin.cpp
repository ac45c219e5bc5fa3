/*
 * Works through the client's bytes in two stages: the handshake reader runs first, until it
 * reaches a final state, and the filter is for the bytes after that, splitting window sizes from
 * data. Both keep their progress in members, so input may be cut at any point. The terminal type
 * found by the first stage is turned into colour and UTF-8 flags.
 */
#include "door/rlogin.h"

#include <array>

namespace door {

namespace {

constexpr std::string_view kWindowMagic = "\xff\xffss";
// Four magic bytes and four 16-bit numbers: 4 + 4 * 2 = 12.
constexpr std::size_t kWindowMessage = 12;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// Terminal types that show no ANSI colour or cursor codes.
constexpr std::array<std::string_view, 8> kPlainTerminals = {"dumb",  "tty",   "vt52", "glasstty",
                                                              "ascii", "plain", "none", "teletype"};

}  // namespace

RloginHandshakeReader::State RloginHandshakeReader::Take(unsigned char byte) {
  if (state_ != State::Reading) return state_;
  if (field_ < 0) {
    // The handshake opens with an empty text.
    if (byte != 0) return state_ = State::Malformed;
    field_ = 0;
    return state_;
  }
  if (byte == 0) {
    // After the third text field_ is 3, one past fields_; the state test at the top keeps a later
    // byte from using it as an index.
    if (++field_ == 3) state_ = State::Done;
    return state_;
  }
  std::string& text = fields_[field_];
  // A field of 256 bytes passes; the 257th ends the reading, and field_ stays put so that
  // FieldName can name it.
  if (text.size() >= kRloginFieldLimit) {
    state_ = State::TooLong;
  } else {
    text += static_cast<char>(byte);
  }
  return state_;
}

const char* RloginHandshakeReader::FieldName() const {
  switch (field_) {
    case -1:
      return "opening NUL";
    case 0:
      return "client user";
    case 1:
      return "server user";
    default:
      return "terminal type";
  }
}

RloginHandshake RloginHandshakeReader::Result() const {
  RloginHandshake h;
  h.clientUser = fields_[0];
  h.serverUser = fields_[1];
  const std::string& terminal = fields_[2];
  std::size_t slash = terminal.find('/');
  h.terminalType = terminal.substr(0, slash);
  if (slash != std::string::npos) h.speed = terminal.substr(slash + 1);
  return h;
}

RloginTerminal ClassifyTerminal(std::string_view terminalType) {
  RloginTerminal t;
  std::string type = LowerText(terminalType);
  // Returns before the searches below, so a code that contains "utf8" does not switch UTF-8 on.
  if (type.rfind("xtrn=", 0) == 0) return t;
  t.utf8 = type.find("utf-8") != std::string::npos || type.find("utf8") != std::string::npos;
  for (std::string_view plain : kPlainTerminals) {
    if (type == plain) t.ansi = false;
  }
  // tty33, tty43: teletypes by number.
  if (type.size() > 3 && type.rfind("tty", 0) == 0 &&
      type.find_first_not_of("0123456789", 3) == std::string::npos) {
    t.ansi = false;
  }
  return t;
}

void RloginFilter::Decode(std::string_view in, std::string& data) {
  for (char c : in) Feed(static_cast<unsigned char>(c), data);
}

void RloginFilter::Feed(unsigned char byte, std::string& data) {
  if (held_.size() >= kWindowMagic.size()) {
    held_ += static_cast<char>(byte);
    if (held_.size() == kWindowMessage) {
      auto number = [&](std::size_t at) {
        // High byte first: 00 18 gives 24.
        return static_cast<unsigned char>(held_[at]) << 8 | static_cast<unsigned char>(held_[at + 1]);
      };
      rows_ = number(4);
      columns_ = number(6);
      held_.clear();
    }
    return;
  }
  if (static_cast<char>(byte) == kWindowMagic[held_.size()]) {
    held_ += static_cast<char>(byte);
    return;
  }
  if (held_.empty()) {
    data += static_cast<char>(byte);
    return;
  }
  // Not a message after all: its first byte is data, and the rest may
  // still start one.
  std::string replay = held_.substr(1);
  // With FF FF held, a third FF fails against 's': one FF becomes data, FF FF is fed again and
  // held, and a following "ss" still completes the magic.
  replay += static_cast<char>(byte);
  data += held_[0];
  held_.clear();
  for (char c : replay) Feed(static_cast<unsigned char>(c), data);
}

}  // namespace door
