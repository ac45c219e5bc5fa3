/*
 * Separates telnet commands from the caller's bytes and keeps the option negotiation going. Decode
 * feeds each byte through a state machine whose position outlasts the call, so a command may be
 * split between two reads. A finished command goes to Negotiate, which updates that option's side
 * and leaves any reply there for TakeAnswers to collect. Start marks its own requests first, so
 * that the client's replies to them are not answered again.
 */
#include "door/telnet.h"

namespace door {

namespace {

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr unsigned char kSb = 250, kSe = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;

bool WeOffer(unsigned char option) {
  return option == kEcho || option == kSuppressGoAhead || option == kBinary;
}
// Echo is left out because this end does the echoing: a client's WILL for option 1 gets DONT.
bool WeAccept(unsigned char option) { return option == kSuppressGoAhead || option == kBinary; }

void Put(std::string& out, unsigned char command, unsigned char option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(command);
  out += static_cast<char>(option);
}

}  // namespace

std::string TelnetFilter::Start() {
  std::string out;
  for (unsigned char option : {kEcho, kSuppressGoAhead, kBinary}) {
    ours_[option].requested = true;
    Put(out, kWill, option);
  }
  for (unsigned char option : {kSuppressGoAhead, kBinary}) {
    theirs_[option].requested = true;
    Put(out, kDo, option);
  }
  return out;
}

void TelnetFilter::Answer(Side& side, unsigned char command) {
  // The count is of sides with an answer waiting, so replacing one leaves it alone: two DOs for a
  // refused option still count 1.
  if (side.answer == 0) ++answerCount_;
  side.answer = command;
}

std::string TelnetFilter::TakeAnswers() {
  std::string out;
  if (answerCount_ == 0) return out;
  for (int option = 0; option < 256; ++option) {
    // Answers leave in option order, this end's side first, not in order of arrival.
    for (Side* side : {&ours_[option], &theirs_[option]}) {
      if (side->answer == 0) continue;
      Put(out, side->answer, static_cast<unsigned char>(option));
      side->answer = 0;
    }
  }
  answerCount_ = 0;
  return out;
}

void TelnetFilter::Negotiate(unsigned char command, unsigned char option) {
  switch (command) {
    case kDo: {
      Side& s = ours_[option];
      if (!WeOffer(option)) {
        Answer(s, kWont);
      } else if (!s.enabled) {
        s.enabled = true;
        // After Start, DO 1 only confirms the offer: echo goes on silently. Unrequested, the same
        // DO is answered WILL. A repeat finds the option enabled and gets nothing, which keeps two
        // ends from answering each other forever.
        if (!s.requested) Answer(s, kWill);
      }
      s.requested = false;
      break;
    }
    case kDont: {
      Side& s = ours_[option];
      // Only a real change is acknowledged; a DONT for an option already off, or one that declines
      // our offer, stays unanswered.
      if (s.enabled && !s.requested) Answer(s, kWont);
      s.enabled = false;
      s.requested = false;
      break;
    }
    case kWill: {
      Side& s = theirs_[option];
      if (!WeAccept(option)) {
        Answer(s, kDont);
      } else if (!s.enabled) {
        s.enabled = true;
        if (!s.requested) Answer(s, kDo);
      }
      s.requested = false;
      break;
    }
    case kWont: {
      Side& s = theirs_[option];
      if (s.enabled && !s.requested) Answer(s, kDont);
      s.enabled = false;
      s.requested = false;
      break;
    }
    default:
      break;
  }
}

void TelnetFilter::Decode(std::string_view in, std::string& data) {
  for (char ch : in) {
    unsigned char b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::Cr:
        // The CR is already in the data. Leaving this state first lets any byte but NUL or LF fall
        // through as ordinary input, including a 255 or another CR.
        state_ = State::Data;
        if (b == 0 || b == '\n') break;  // the client's Enter is CR NUL or CR LF
        [[fallthrough]];
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
        } else {
          data += ch;
          if (b == '\r') state_ = State::Cr;
        }
        break;
      case State::Iac:
        // A doubled 255 stands for one data byte of that value.
        if (b == kIac) {
          data += ch;
          state_ = State::Data;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          command_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          state_ = State::Sub;
        } else {
          // NOP, data mark (the end of a SYNCH), go-ahead, break ...:
          // nothing to do.
          state_ = State::Data;
        }
        break;
      case State::Option:
        Negotiate(command_, b);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac) state_ = State::SubIac;
        break;
      // Subnegotiation contents are dropped; only 255 followed by 240 ends them, so a doubled 255
      // inside does not.
      case State::SubIac:
        state_ = (b == kSe) ? State::Data : State::Sub;
        break;
    }
  }
}

std::string TelnetFilter::Encode(std::string_view out) {
  std::string s;
  s.reserve(out.size());
  for (char ch : out) {
    s += ch;
    if (static_cast<unsigned char>(ch) == kIac) s += ch;
  }
  return s;
}

}  // namespace door
