/*
 * Collects Byte keys into a line and echoes them until Enter. The line holds code page 437 bytes,
 * one per character, so removing one byte matches one RubOut on the screen.
 */
#include "setup/line_input.h"

namespace setup {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 127;
constexpr std::uint8_t kReturn = '\r';
constexpr std::uint8_t kLineFeed = '\n';

}  // namespace

std::optional<std::string> ReadTypedLine(KeyReader& keys, ScreenWriter& screen) {
  std::string line;
  for (;;) {
    Key key = keys.Next();
    // An unfinished line is dropped when input ends.
    if (key.kind == Key::Kind::End) return std::nullopt;
    if (key.kind != Key::Kind::Byte) continue;
    std::uint8_t ch = key.byte;
    if (ch == kReturn || ch == kLineFeed) return line;
    if (ch == kBackspace || ch == kDelete) {
      if (!line.empty()) {
        line.pop_back();
        screen.RubOut();
      }
      continue;
    }
    // Refused characters are not echoed either, so the screen keeps matching the line.
    if (ch < ' ' || line.size() >= kMaxLineLength) continue;
    line += static_cast<char>(ch);
    screen.Text(std::string_view(&line.back(), 1));
  }
}

}  // namespace setup
