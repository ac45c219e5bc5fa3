// Code page 437 and Unicode: how the form's bytes look on a UTF-8 terminal,
// and which byte a character typed there stands for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace setup {

// The UTF-8 form of a printable code page 437 byte; empty for the control
// bytes 0 to 31 and 127, which have no place on the form.
const std::string& Cp437ToUtf8(std::uint8_t byte);

// The code page 437 byte of one whole UTF-8 character, or -1 when the code
// page has no such character (or the text is not one character).
int Utf8ToCp437(std::string_view utf8);

}  // namespace setup
