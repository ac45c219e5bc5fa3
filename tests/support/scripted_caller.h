// A caller who plays a whole visit over a line by answering its prompts.
#pragma once

#include <functional>
#include <string>

namespace sleuther_test {

// Reads the door from `in` and types on `out` (the same descriptor for a
// socket or a pseudo-terminal), each key once the screen has been quiet for
// a moment: C at every pause, N at every question asked after the last
// pause (the peep-hole) or alone, Q at the menu. Everything read is added
// to `seen`. `atMenu` runs once before the Q. True when the door hung up
// after the Q; with `stopAtMenu`, true at the menu, before any Q. False
// after 30 seconds.
bool PlayToTheEnd(int in, int out, std::string& seen, const std::function<void()>& atMenu = nullptr,
                  bool stopAtMenu = false);

}  // namespace sleuther_test
