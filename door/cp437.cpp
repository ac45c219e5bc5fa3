/*
 * Converts text between code page 437 and Unicode, with one read-only table for bytes 128 to 255
 * and the number itself for bytes below that. The way out looks a byte up by its index and encodes
 * the result as UTF-8; the way back searches the same table for the character, so the two
 * directions cannot disagree. Only the UTF-8 decoder keeps state between calls, so each incoming
 * stream needs its own object and its pieces must arrive in order.
 */
#include "door/cp437.h"

#include <cstdio>

namespace door {

namespace {

// Bytes 128 to 255 of code page 437.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead byte takes the bits above the lowest six: U+00E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2592 becomes E2 96 92. The table's own characters need no more than these three bytes.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t Cp437ToUnicode(unsigned char b) { return b < 128 ? b : kHigh[b - 128]; }

std::string Cp437ToUtf8(unsigned char b) {
  std::string out;
  AppendUtf8(out, Cp437ToUnicode(b));
  return out;
}

void AppendCp437AsUtf8(std::string& out, std::string_view text) {
  for (char ch : text) {
    // Plain char may be signed; without the cast a high byte would be negative, pass the test
    // below and go out untranslated.
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      AppendUtf8(out, kHigh[b - 128]);
    }
  }
}

int UnicodeToCp437(char32_t c) {
  if (c < 128) return static_cast<int>(c);
  for (int i = 0; i < 128; ++i) {
    if (kHigh[i] == c) return 128 + i;
  }
  // Outside 0 to 255, so it cannot be mistaken for byte 0.
  return -1;
}

// Follows RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
void Utf8ToCp437::Decode(std::string_view in, std::string& out) {
  for (char ch : in) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (need_ > 0) {
      if (b >= low_ && b <= high_) {
        code_ = (code_ << 6) | (b & 0x3F);
        // A narrowed range holds only for the byte right after the lead; later ones may be
        // anything from 80 to BF.
        low_ = 0x80;
        high_ = 0xBF;
        if (--need_ == 0) {
          int c = UnicodeToCp437(code_);
          if (c >= 0) out += static_cast<char>(c);
        }
        continue;
      }
      // After C3, an "A" falls through and is output as itself, while a second C3 followed by A9
      // still gives byte 130.
      need_ = 0;  // the character ends unfinished; this byte starts afresh
    }
    // A sequence broken off after E0 leaves low_ at A0, which would wrongly reject the 80 to 9F
    // bytes of the next character.
    low_ = 0x80;
    high_ = 0xBF;
    if (b < 0x80) {
      out += ch;
    } else if (b >= 0xC2 && b <= 0xDF) {
      code_ = b & 0x1F;
      need_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      code_ = b & 0x0F;
      need_ = 2;
      if (b == 0xE0) low_ = 0xA0;   // overlong below U+0800
      if (b == 0xED) high_ = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      code_ = b & 0x07;
      need_ = 3;
      if (b == 0xF0) low_ = 0x90;   // overlong below U+10000
      if (b == 0xF4) high_ = 0x8F;  // above U+10FFFF
    }
    // C0, C1, F5 to FF and a continuation byte on its own are dropped.
  }
}

std::string Cp437Json(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char b = static_cast<unsigned char>(ch);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 32 || b == 127) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
          out += escaped;
        } else {
          AppendUtf8(out, Cp437ToUnicode(b));
        }
    }
  }
  return out + "\"";
}

}  // namespace door
