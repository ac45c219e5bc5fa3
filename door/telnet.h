// The telnet protocol on a caller line that still carries it: commands from
// the client are answered and removed, byte 255 is doubled on the way out,
// and the client is asked for character mode with the door echoing.
// Follows RFC 854 (protocol), RFC 857 (echo), RFC 858 (suppress go-ahead)
// and RFC 856 (binary transmission).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace door {

class TelnetFilter {
 public:
  // The negotiation the door opens the call with.
  std::string Start();
  // Splits what the client sent into the caller's bytes and the answers to
  // send back.
  void Decode(std::string_view in, std::string& data, std::string& replies);
  static std::string Encode(std::string_view out);

 private:
  enum class State { Data, Cr, Iac, Option, Sub, SubIac };
  struct Side {
    bool enabled = false;
    bool requested = false;
  };
  void Negotiate(unsigned char command, unsigned char option, std::string& replies);

  State state_ = State::Data;
  unsigned char command_ = 0;
  std::array<Side, 256> ours_{};    // options this end performs (WILL)
  std::array<Side, 256> theirs_{};  // options the client performs (DO)
};

}  // namespace door
