// The RLogin protocol on the server's side (RFC 1282): the client's opening
// handshake, the in-band window-size message the client sends after the
// server asks for it, and what the terminal type says about the caller.
//
// The handshake is four NUL-ended texts: an empty one, the client user, the
// server user and the terminal type "/" speed. The server answers with one
// NUL byte. After that the server may send 0x80 as urgent data to ask for
// the window size; the client then sends FF FF 's' 's' and four 16-bit
// numbers (rows, columns, x pixels, y pixels) in the data stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// The longest field the door takes; a longer one refuses the caller.
inline constexpr std::size_t kRloginFieldLimit = 256;

struct RloginHandshake {
  std::string clientUser;    // the board's secret, by the usual door-server convention
  std::string serverUser;    // the caller's name
  std::string terminalType;  // before the "/"
  std::string speed;         // after the "/"; may be empty
};

// Takes the handshake one byte at a time, so that nothing after it is read.
class RloginHandshakeReader {
 public:
  enum class State { Reading, Done, Malformed, TooLong };
  State Take(unsigned char byte);
  State state() const { return state_; }
  // Which field broke the rules, for the sysop ("client user", ...).
  const char* FieldName() const;
  // The fields, valid once Done.
  RloginHandshake Result() const;

 private:
  State state_ = State::Reading;
  int field_ = -1;  // -1: the opening NUL is due; 0 to 2: the three texts
  std::string fields_[3];
};

// What the terminal type says.
struct RloginTerminal {
  bool ansi = true;
  bool utf8 = false;
};
// "xtrn=CODE" (a host's way of naming a door) counts as an ANSI terminal.
RloginTerminal ClassifyTerminal(std::string_view terminalType);

// Removes the window-size messages from what the client sends; everything
// else is the caller's data and passes unchanged. A message split across
// reads is still found: up to three bytes that may begin one are held until
// the next read shows what they are.
class RloginFilter {
 public:
  void Decode(std::string_view in, std::string& data);
  // The last size the client gave; 0 before any.
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  void Feed(unsigned char byte, std::string& data);
  std::string held_;  // a possible start of a message, not yet data
  int rows_ = 0, columns_ = 0;
};

// The byte that, sent as urgent data, asks the client for its window size.
inline constexpr unsigned char kRloginWindowRequest = 0x80;

}  // namespace door
