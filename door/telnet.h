// The telnet protocol on a caller line that still carries it: commands from
// the client are answered and removed, byte 255 is doubled on the way out,
// and the client is asked for character mode with the door echoing.
// Follows RFC 854 (protocol), RFC 857 (echo), RFC 858 (suppress go-ahead)
// and RFC 856 (binary transmission).
//
// Answers wait in the filter until the line can write them: at most one per
// option and side (what this end performs, what the client performs), a
// later answer replacing one not yet taken. A client that repeats a request
// while reading nothing therefore never makes the answers grow.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace door {

class TelnetFilter {
 public:
  // The negotiation the door opens the call with.
  std::string Start();
  // Takes what the client sent: the caller's bytes are appended to `data`,
  // commands are removed and their answers kept for TakeAnswers.
  void Decode(std::string_view in, std::string& data);
  bool HasAnswers() const { return answerCount_ > 0; }
  // The answers due, as three-byte commands, and forgets them.
  std::string TakeAnswers();
  static std::string Encode(std::string_view out);

 private:
  enum class State { Data, Cr, Iac, Option, Sub, SubIac };
  struct Side {
    bool enabled = false;
    bool requested = false;
    unsigned char answer = 0;  // the command due for this option; 0 for none
  };
  void Negotiate(unsigned char command, unsigned char option);
  void Answer(Side& side, unsigned char command);

  State state_ = State::Data;
  unsigned char command_ = 0;
  std::array<Side, 256> ours_{};    // options this end performs (WILL)
  std::array<Side, 256> theirs_{};  // options the client performs (DO)
  int answerCount_ = 0;
};

}  // namespace door
