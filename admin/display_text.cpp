/*
 * Carries names and other game text between code page 437 bytes and the UTF-8 of the sysop's
 * terminal. ShownText turns each byte into one visible character; TypedName goes the other way
 * through DecodeUtf8 and ByteOf. Both directions use kLowGlyphs and kDeleteGlyph, so a change to
 * these changes what is shown and what is accepted together.
 */
#include "admin/display_text.h"


#include "door/cp437.h"

namespace admin {

namespace {

// What code page 437 shows for the bytes 1 to 31, and for 127.
constexpr char32_t kLowGlyphs[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t kDeleteGlyph = U'\u2302';

// One UTF-8 character from `text` at `at`; false for bytes that are not
// well-formed UTF-8 (overlong forms and surrogates included).
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& out) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char first = byte(at);
  // The leading bits give the length: 0xC3 starts two bytes. A byte that can only continue a
  // character gives 0 and is refused.
  std::size_t length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3 : (first >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return false;
  // Keeps the payload bits of the first byte. For 0xC3 0xA9 the mask is 0x1F, leaving 3, and the
  // loop makes (3 << 6) | 0x29 = 0xE9.
  char32_t c = length == 1 ? first : first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  // The least value that needs each length; 0xC0 0xAF would decode to 0x2F, below 0x80, and is
  // refused.
  constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  at += length;
  out = c;
  return true;
}

bool IsControl(unsigned char b) { return b < 32 || b == 127; }

// The byte that shows this character, so that a name copied from the
// table (control bytes shown as symbols) finds its player; -1 for none.
int ByteOf(char32_t c) {
  // Starts at 1 because entry 0 is a blank, and a typed blank must not become NUL.
  for (int b = 1; b < 32; ++b) {
    if (kLowGlyphs[b] == c) return b;
  }
  if (c == kDeleteGlyph) return 127;
  return door::UnicodeToCp437(c);
}

}  // namespace

std::string ShownText(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 32) {
      door::AppendUtf8(out, kLowGlyphs[b]);
    } else if (b == 127) {
      door::AppendUtf8(out, kDeleteGlyph);
    } else {
      door::AppendUtf8(out, door::Cp437ToUnicode(b));
    }
  }
  return out;
}

std::string SafeText(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (IsControl(static_cast<unsigned char>(ch))) ch = '?';
  }
  return out;
}

std::string ShownColumn(std::string_view cp437, std::size_t width) {
  // Cut and filled before the conversion, while one byte is still one character; the UTF-8 result
  // may be longer than `width` bytes.
  std::string field(cp437.substr(0, std::min(width, cp437.size())));
  field.resize(width, ' ');
  return ShownText(field);
}

std::string JsonString(std::string_view cp437) { return door::Cp437Json(cp437); }

std::string TypedName(std::string_view typed, std::string& problem) {
  problem.clear();
  std::string name;
  bool utf8 = true;
  for (std::size_t at = 0; at < typed.size();) {
    char32_t c = 0;
    if (!DecodeUtf8(typed, at, c)) {
      utf8 = false;
      break;
    }
    int b = ByteOf(c);
    if (b < 0) {
      problem = "the name holds a character that no caller's name can hold";
      return "";
    }
    name += static_cast<char>(b);
  }
  // One malformed sequence drops what was converted so far and takes the whole input as raw bytes,
  // so the two readings are not mixed.
  if (!utf8) name.assign(typed);
  if (name.find_first_not_of(' ') == std::string::npos) {
    problem = "a player's name is needed";
    return "";
  }
  return name;
}

}  // namespace admin
