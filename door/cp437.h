// Code page 437, the caller's character set, and its Unicode characters.
#pragma once

#include <string>

namespace door {

// The Unicode character that byte b (128 to 255) shows; bytes below 128 are
// ASCII.
char32_t Cp437ToUnicode(unsigned char b);
// UTF-8 text of byte b as code page 437 shows it.
std::string Cp437ToUtf8(unsigned char b);
// The byte of code page 437 for a Unicode character; -1 when it has none.
int UnicodeToCp437(char32_t c);

}  // namespace door
