// The local console's screen model: whatever the call sends (through the
// local echo, in pieces), the redraw brings a terminal left in any state,
// even inside a sequence the stall broke off, to the same screen: every
// cell's character and colour, and the cursor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/console_screen.h"
#include "door/local_echo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  door::LocalEcho echo(24);
  std::size_t piece = 1 + data[0] % 12;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string sent = "\x1b[1;24r\x1b[2J\x1b[H";  // as the console starts
  while (!rest.empty()) {
    std::size_t n = rest.size() < piece ? rest.size() : piece;
    sent += echo.Translate(rest.substr(0, n));
    rest.remove_prefix(n);
  }
  door::ConsoleScreen screen(25, 80);
  screen.Feed(sent);

  // The terminal took only a part of it, then the redraw.
  door::ConsoleScreen terminal(25, 80);
  terminal.Feed(std::string_view(sent).substr(0, sent.size() * data[1] / 255));
  terminal.Feed(screen.Redraw());
  for (int r = 1; r <= 25; ++r) {
    if (terminal.Row(r) != screen.Row(r)) std::abort();
    for (int c = 1; c <= 80; ++c) {
      if (terminal.Attribute(r, c) != screen.Attribute(r, c)) std::abort();
    }
  }
  if (terminal.CursorRow() != screen.CursorRow() || terminal.CursorColumn() != screen.CursorColumn()) std::abort();
  return 0;
}
