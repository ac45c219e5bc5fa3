#include "door/local_echo.h"

#include <cstdlib>


namespace door {

namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr std::size_t kLongestSequence = 64;

bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
bool IsParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }

}  // namespace

void LocalEcho::Plain(unsigned char b, std::string& out) {
  if (b == '\b') {
    out += "\b \b";  // the character left of the cursor is erased
  } else {
    out += static_cast<char>(b);
  }
}

// A whole sequence is in held_: pass it on, adjusted where it must be.
void LocalEcho::Finish(std::string& out) {
  const std::string seq = held_;
  held_.clear();
  if (seq.size() == 2) {
    char c = seq[1];
    if (c == 'c') return;  // a full reset would undo the scroll region
    if (c == '7') saveOpen_ = true;
    if (c == '8') saveOpen_ = false;
    out += seq;
    return;
  }
  if (seq[1] != '[') {
    out += seq;
    return;
  }
  char final = seq.back();
  std::string params = seq.substr(2, seq.size() - 3);
  switch (final) {
    case 'r':
      return;  // the text window's scroll region stays
    case 's':
      saveOpen_ = true;
      break;
    case 'u':
      saveOpen_ = false;
      break;
    case 'J':
      statusDamaged_ = true;
      break;
    case 'H':
    case 'f': {
      if (!params.empty() && (params[0] == '?' || params[0] == '>')) break;
      int row = std::atoi(params.c_str());
      if (row > windowRows_) {
        std::size_t semi = params.find(';');
        std::string rest = semi == std::string::npos ? "" : params.substr(semi);
        out += "\x1b[" + std::to_string(windowRows_) + rest + final;
        return;
      }
      break;
    }
    default:
      break;
  }
  out += seq;
}

std::string LocalEcho::Translate(std::string_view in) {
  std::string out;
  out.reserve(in.size() + 8);
  for (std::size_t i = 0; i < in.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    if (held_.empty()) {
      if (b == kEsc) {
        held_ += static_cast<char>(b);
      } else {
        Plain(b, out);
      }
      continue;
    }
    if (held_.size() == 1) {
      if (b == '[' || IsIntermediate(b)) {
        held_ += static_cast<char>(b);
      } else if (b >= 0x30 && b <= 0x7E) {
        held_ += static_cast<char>(b);
        Finish(out);
      } else {
        held_.clear();  // a broken sequence: drop the ESC, keep the byte
        --i;
      }
      continue;
    }
    bool csi = held_[1] == '[';
    if (csi ? (IsParameter(b) || IsIntermediate(b)) : IsIntermediate(b)) {
      held_ += static_cast<char>(b);
      if (held_.size() > kLongestSequence) held_.clear();  // never ends: dropped
    } else if (csi ? IsFinal(b) : (b >= 0x30 && b <= 0x7E)) {
      held_ += static_cast<char>(b);
      Finish(out);
    } else {
      // Interrupted: the broken sequence is dropped, so the terminal is
      // never left inside one; the byte itself is shown.
      held_.clear();
      --i;
    }
  }
  return out;
}

}  // namespace door
