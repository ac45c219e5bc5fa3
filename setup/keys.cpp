/*
 * Turns the terminal's byte stream into whole keys. Next reads a byte and decides by its value:
 * ESC goes to AfterEscape, a high byte on a UTF-8 terminal to Utf8Character, and the rest become
 * Byte keys directly. All of them read through Read, which first hands out a byte that was put
 * back. Next waits without limit for a key's first byte, while later bytes of a sequence get
 * kEscapeDelayMs each.
 */
#include "setup/keys.h"

#include <string>

#include "door/cp437.h"
#include "setup/terminal_codes.h"

namespace setup {

namespace {

constexpr int kCarriageReturn = '\r';
constexpr int kLineFeed = '\n';

bool IsFinalByte(int byte) { return byte >= 0x40 && byte <= 0x7e; }
bool IsContinuation(int byte) { return (byte & 0xc0) == 0x80; }

// Bytes that follow a UTF-8 lead byte; -1 for a byte that leads nothing.
int Utf8Followers(int lead) {
  // 0xc0, 0xc1 and values above 0xf4 never start valid UTF-8, so they fall through to -1.
  if (lead >= 0xc2 && lead <= 0xdf) return 1;
  if (lead >= 0xe0 && lead <= 0xef) return 2;
  if (lead >= 0xf0 && lead <= 0xf4) return 3;
  return -1;
}

Key ByteKey(int byte) { return Key{Key::Kind::Byte, static_cast<std::uint8_t>(byte)}; }
Key OtherKey() { return Key{Key::Kind::Other, 0}; }

}  // namespace

int Cp437OfUtf8(std::string_view character) {
  if (character.empty()) return -1;
  int lead = static_cast<unsigned char>(character[0]);
  int followers = lead < 0x80 ? 0 : Utf8Followers(lead);
  if (followers < 0 || character.size() != static_cast<std::size_t>(followers) + 1) return -1;
  // The shifted mask keeps the lead's payload bits. For C3 A9 it is 0x1f, giving 3; the loop then
  // makes (3 << 6) | 0x29 = 0xe9.
  char32_t code = followers == 0 ? static_cast<char32_t>(lead)
                                 : static_cast<char32_t>(lead & (0x3f >> followers));
  for (int i = 1; i <= followers; ++i) {
    int byte = static_cast<unsigned char>(character[static_cast<std::size_t>(i)]);
    if (!IsContinuation(byte)) return -1;
    code = (code << 6) | static_cast<char32_t>(byte & 0x3f);
  }
  return door::UnicodeToCp437(code);
}

int KeyReader::Read(int timeoutMs) {
  if (pending_ != kNothing) {
    int byte = pending_;
    pending_ = kNothing;
    return byte;
  }
  int byte = terminal_.NextByte(timeoutMs);
  // Remembered so that Next keeps reporting End without reading again.
  if (byte == SetupTerminal::kEnd) ended_ = true;
  return byte;
}

Key KeyReader::Next() {
  for (;;) {
    if (ended_ && pending_ == kNothing) return Key{};
    int byte = Read(-1);
    if (byte == SetupTerminal::kEnd) return Key{};
    if (byte == SetupTerminal::kTimeout) continue;
    // Enter may arrive as CR LF; the LF is part of the same key.
    bool wasReturn = afterReturn_;
    // Updated before the LF test, so CR LF LF gives one Enter and then a separate LF key.
    afterReturn_ = byte == kCarriageReturn;
    if (byte == kLineFeed && wasReturn) continue;
    if (byte == codes::kEscape) return AfterEscape();
    if (byte >= 0x80 && terminal_.Utf8()) return Utf8Character(byte);
    return ByteKey(byte);
  }
}

// A lone ESC is the Escape key; ESC [ ... final, ESC O x and ESC x (ALT) are
// one key each.
Key KeyReader::AfterEscape() {
  int next = Read(kEscapeDelayMs);
  // Silence or the end of input means that ESC stood alone.
  if (next < 0) return ByteKey(codes::kEscape);
  if (next == codes::kControlSequence) {
    for (;;) {
      int byte = Read(kEscapeDelayMs);
      // Parameter bytes are skipped up to the final byte: in ESC [ 3 ~ the 3 is passed over and ~
      // ends the key. A gap ends it too.
      if (byte < 0 || IsFinalByte(byte)) return OtherKey();
    }
  }
  if (next == codes::kSingleShift) {
    Read(kEscapeDelayMs);
    return OtherKey();
  }
  return OtherKey();
}

Key KeyReader::Utf8Character(int lead) {
  int followers = Utf8Followers(lead);
  if (followers < 0) return OtherKey();
  std::string character(1, static_cast<char>(lead));
  for (int i = 0; i < followers; ++i) {
    int byte = Read(kEscapeDelayMs);
    if (byte < 0) return OtherKey();
    if (!IsContinuation(byte)) {
      // This byte belongs to the next key: C3 followed by A gives Other, then A.
      PutBack(byte);
      return OtherKey();
    }
    character += static_cast<char>(byte);
  }
  int cp437 = Cp437OfUtf8(character);
  return cp437 < 0 ? OtherKey() : ByteKey(cp437);
}

}  // namespace setup
