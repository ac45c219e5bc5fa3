// Local echo: whatever pieces the call is sent in, the terminal is never
// left inside an unfinished escape sequence between two pieces, so a status
// write can always go in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/local_echo.h"

namespace {

// Where a VT-style parser stands after the bytes: true when at rest.
struct Parser {
  enum { Ground, Escape, Intermediate, Csi } state = Ground;
  void Feed(std::string_view bytes) {
    for (char ch : bytes) {
      unsigned char b = static_cast<unsigned char>(ch);
      switch (state) {
        case Ground:
          if (b == 0x1b) state = Escape;
          break;
        case Escape:
          if (b == '[') {
            state = Csi;
          } else if (b >= 0x20 && b <= 0x2f) {
            state = Intermediate;
          } else {
            state = Ground;
          }
          break;
        case Intermediate:
          if (b < 0x20 || b > 0x2f) state = Ground;
          break;
        case Csi:
          if (b >= 0x40 && b <= 0x7e) state = Ground;
          break;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  door::LocalEcho echo(24);
  std::size_t piece = 1 + data[0] % 12;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  Parser terminal;
  while (!rest.empty()) {
    std::size_t n = rest.size() < piece ? rest.size() : piece;
    terminal.Feed(echo.Translate(rest.substr(0, n)));
    rest.remove_prefix(n);
    if (terminal.state != Parser::Ground) std::abort();
  }
  return 0;
}
