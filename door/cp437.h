// Code page 437, the caller's character set, and its Unicode characters.
#pragma once

#include <string>
#include <string_view>

namespace door {

// The Unicode character that byte b (128 to 255) shows; bytes below 128 are
// ASCII.
char32_t Cp437ToUnicode(unsigned char b);
// Appends the UTF-8 form of a Unicode character.
void AppendUtf8(std::string& out, char32_t c);
// UTF-8 text of byte b as code page 437 shows it.
std::string Cp437ToUtf8(unsigned char b);
// Appends `text` with every byte 128 to 255 as the UTF-8 form of its
// character; bytes below 128 (controls and escape sequences too) as they are.
void AppendCp437AsUtf8(std::string& out, std::string_view text);
// The byte of code page 437 for a Unicode character; -1 when it has none.
int UnicodeToCp437(char32_t c);
// Code page 437 text as a quoted JSON string of the same characters:
// quotes, backslashes and control bytes escaped, the rest as UTF-8.
std::string Cp437Json(std::string_view text);

// Turns UTF-8 arriving in pieces into code page 437: a character split
// across pieces is held (three bytes at most) until its last byte comes; a
// character with no code page 437 form, a malformed sequence and a stray
// byte are dropped. Bytes below 128 pass as they are, and one arriving
// inside a character ends that character unfinished.
class Utf8ToCp437 {
 public:
  void Decode(std::string_view in, std::string& out);
  void Reset() { need_ = 0; }

 private:
  char32_t code_ = 0;     // the bits gathered so far
  int need_ = 0;          // continuation bytes still to come
  unsigned char low_ = 0x80, high_ = 0xBF;  // the range the next one must be in
};

}  // namespace door
