/*
 * Checks how raw terminal bytes become keys, both for the default keyboard, where ESC and a
 * character together are an ALT key, and for the caller's, where they stay two keys. Feed appends
 * finished keys to a deque and keeps an unfinished sequence in the decoder until more bytes arrive
 * or EscapeDelayExpired settles it. Decode and CallerTexts wrap that path for a single input;
 * tests of split input drive a decoder themselves, since the held bytes live in it between calls.
 */
#include "door/keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/key_forms.h"

namespace {

using door::LocalKey;

// Each call starts with a fresh decoder, so nothing is held over from an earlier input. With
// settle false the escape delay never runs out, so a key that comes back was complete from its
// bytes alone.
std::deque<LocalKey> Decode(const std::string& bytes, bool settle = true, bool utf8 = false) {
  door::KeyDecoder d;
  d.SetUtf8(utf8);
  std::deque<LocalKey> keys;
  d.Feed(bytes, keys);
  if (settle) d.EscapeDelayExpired(keys);
  return keys;
}

// An extended key's text is a NUL and then its scan code: up arrow, 72, is the two bytes 00 48.
// The NUL is built by count because a string made from a literal would end at it.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(KeyDecoder, ExtendedKeysBecomeScanCodes) {
  struct Case {
    const char* bytes;
    int scan;
  } cases[] = {
      {"\x1b[A", 72}, {"\x1bOA", 72}, {"\x1b[B", 80}, {"\x1b[D", 75}, {"\x1b[C", 77},
      {"\x1b[H", 71}, {"\x1b[1~", 71}, {"\x1b[F", 79}, {"\x1b[4~", 79}, {"\x1b[5~", 73},
      {"\x1b[6~", 81}, {"\x1b[2~", 82}, {"\x1b[3~", 83}, {"\x1bOP", 59}, {"\x1b[11~", 59},
      {"\x1bOS", 62}, {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[21~", 68}, {"\x1b[[A", 59},
  };
  for (const Case& c : cases) {
    auto keys = Decode(c.bytes, false);
    ASSERT_EQ(keys.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(keys[0].text, Ext(c.scan)) << c.bytes + 1;
    EXPECT_FALSE(keys[0].alt);
  }
}

// ALT arrives as ESC and then the character. Both cases of a letter give the same scan code, r and
// R both 19, and a character without one, such as !, is still an ALT key but with scan 0.
TEST(KeyDecoder, AltKeysCarryTheirScanCodes) {
  struct Case {
    const char* bytes;
    int scan;
  } cases[] = {
      {"\x1br", 19}, {"\x1bR", 19}, {"\x1bx", 45}, {"\x1bh", 35}, {"\x1bj", 36},
      {"\x1b" "c", 46}, {"\x1b-", 130}, {"\x1b=", 131}, {"\x1bq", 16}, {"\x1b!", 0},
  };
  for (const Case& c : cases) {
    auto keys = Decode(c.bytes, false);
    ASSERT_EQ(keys.size(), 1u) << c.bytes + 1;
    EXPECT_TRUE(keys[0].alt) << c.bytes + 1;
    EXPECT_EQ(keys[0].scan, c.scan) << c.bytes + 1;
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheEscapeDelay) {
  door::KeyDecoder d;
  std::deque<LocalKey> keys;
  d.Feed("\x1b", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(d.Holding());
  d.EscapeDelayExpired(keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].text, "\x1b");
  EXPECT_FALSE(d.Holding());
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  door::KeyDecoder d;
  std::deque<LocalKey> keys;
  d.Feed("\x1b[", keys);
  d.Feed("1", keys);
  EXPECT_TRUE(keys.empty());
  d.Feed("5~x", keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].text, Ext(63));
  EXPECT_EQ(keys[1].text, "x");
}

TEST(KeyDecoder, PlainBytesAndOddities) {
  auto keys = Decode("ab\r\x7f\x1b\x1b[A\x1b[1;5A" "z");
  std::vector<std::string> texts;
  for (auto& k : keys) texts.push_back(k.text);
  // DEL is the terminal's Backspace; ESC ESC is Escape then what follows;
  // an unknown sequence (Ctrl-Up) is skipped whole.
  std::vector<std::string> want = {"a", "b", "\r", "\b", "\x1b", Ext(72), "z"};
  EXPECT_EQ(texts, want);
}

TEST(KeyDecoder, EscapeBracketAloneIsAnAltKeyAfterTheDelay) {
  // Until the delay runs out ESC [ may still grow into an arrow key; after it, ALT with [ is the
  // only reading left.
  auto keys = Decode("\x1b[");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].alt);
}

TEST(KeyDecoder, Utf8TypingBecomesCodePage437) {
  auto keys = Decode("\xc3\xbc\xe2\x96\x91\xe2\x82\xac" "a", true, true);  // ü ░ € a
  ASSERT_EQ(keys.size(), 3u);  // the euro sign has no byte in code page 437
  EXPECT_EQ(keys[0].text, "\x81");
  EXPECT_EQ(keys[1].text, "\xb0");
  EXPECT_EQ(keys[2].text, "a");
}

TEST(KeyDecoder, Classify) {
  LocalKey k;
  std::size_t used = 0;
  EXPECT_EQ(door::KeyDecoder::Classify("\x1b", k, used), door::KeyDecoder::Match::Partial);
  EXPECT_EQ(door::KeyDecoder::Classify("\x1b[1", k, used), door::KeyDecoder::Match::Partial);
  EXPECT_EQ(door::KeyDecoder::Classify("\x1b[A", k, used), door::KeyDecoder::Match::Complete);
  EXPECT_EQ(used, 3u);
  // Z ends a sequence the decoder has no key for, so used covers all 4 bytes and the whole
  // sequence can be skipped, not just its ESC.
  EXPECT_EQ(door::KeyDecoder::Classify("\x1b[9Z", k, used), door::KeyDecoder::Match::Invalid);
  EXPECT_EQ(used, 4u);
}

}  // namespace

// The caller's terminal has no ALT keys, and what the escape delay leaves
// unfinished is given back as typed.
std::vector<std::string> CallerTexts(const std::string& bytes, bool settle = true) {
  door::KeyDecoder d(door::Keyboard::Caller);
  std::deque<LocalKey> keys;
  d.Feed(bytes, keys);
  if (settle) d.EscapeDelayExpired(keys);
  std::vector<std::string> texts;
  for (const LocalKey& k : keys) {
    EXPECT_FALSE(k.alt) << bytes;
    texts.push_back(k.text);
  }
  return texts;
}

// Whether a sequence is dropped or given back depends on its final byte: ESC [ 1 ; 5 A has one and
// yields nothing, while ESC [ 1 cut off by Enter has none and comes back as ESC, [, 1 and Enter.
TEST(KeyDecoder, CallerKeys) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string bytes;
    V keys;
  } cases[] = {
      {"DEL is Backspace", "a\x7f" "b", {"a", "\b", "b"}},
      {"an arrow is one key", "\x1b[Dx", {Ext(75), "x"}},
      {"ESC and a letter are two keys", "\x1b" "c", {"\x1b", "c"}},
      {"ESC ESC", "\x1b\x1b" "a", {"\x1b", "\x1b", "a"}},
      {"a lone ESC", "\x1b", {"\x1b"}},
      {"ESC O after the delay is as typed", "\x1bO", {"\x1b", "O"}},
      {"ESC [ after the delay is as typed", "\x1b[", {"\x1b", "["}},
      {"an unfinished function key is as typed", "\x1b[15", {"\x1b", "[", "1", "5"}},
      {"a sequence broken off by Enter is as typed", "\x1b[1\r", {"\x1b", "[", "1", "\r"}},
      {"ESC O broken off by a control", "\x1bO\x01", {"\x1b", "O", "\x01"}},
      {"an unknown sequence is dropped whole", "\x1b[1;5A" "z", {"z"}},
      {"an unknown ESC O key is dropped whole", "\x1bOx" "z", {"z"}},
      {"back tab is dropped whole", "\x1b[Z" "z", {"z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CallerTexts(c.bytes), c.keys) << c.what;

  // What is held stays bounded: a sequence that never ends is dropped.
  door::KeyDecoder d(door::Keyboard::Caller);
  std::deque<LocalKey> keys;
  // These are 42 bytes without a final byte. They are thrown away rather than returned as typed,
  // so the z is the only key.
  d.Feed("\x1b[" + std::string(40, '1'), keys);
  EXPECT_FALSE(d.Holding());
  d.Feed("z", keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].text, "z");
}

TEST(KeyDecoder, CallerKeyFormsAreTheLocalKeyboardsExtendedKeys) {
  for (const sleuther_test::KeyForm& c : sleuther_test::KeyForms()) {
    EXPECT_EQ(CallerTexts(c.bytes, false), std::vector<std::string>{Ext(c.scan)}) << c.bytes + 1;
    // Split anywhere, it is still one key.
    for (std::size_t at = 1; at < std::strlen(c.bytes); ++at) {
      door::KeyDecoder d(door::Keyboard::Caller);
      std::deque<LocalKey> keys;
      d.Feed(std::string(c.bytes, at), keys);
      // The first piece has the ESC but lacks at least the last byte, so a key here would mean
      // that one form begins with another complete one.
      EXPECT_TRUE(keys.empty()) << c.bytes + 1 << " split at " << at;
      d.Feed(c.bytes + at, keys);
      ASSERT_EQ(keys.size(), 1u) << c.bytes + 1 << " split at " << at;
      EXPECT_EQ(keys[0].text, Ext(c.scan));
    }
  }
}

// An 8-bit ALT key is the character's code plus 0x80, sent as UTF-8: c is 0x63, so ALT-c is
// U+00E3, bytes C3 A3. Taking the 0x80 off again gives c and so scan code 46.
TEST(KeyDecoder, EighthBitAltFromAUtf8Terminal) {
  struct Case {
    const char* what;
    std::string bytes;
    int scan;
  } cases[] = {
      {"ALT-c as a default xterm sends it", "\xc3\xa3", 46},
      {"ALT-C (shifted)", "\xc3\x83", 46},
      {"ALT-j", "\xc3\xaa", 36},
      {"ALT-h", "\xc3\xa8", 35},
      {"ALT-r", "\xc3\xb2", 19},
      {"ALT-x", "\xc3\xb8", 45},
      {"ALT-minus", "\xc2\xad", 130},
      {"ALT-equals", "\xc2\xbd", 131},
      {"ALT-1", "\xc2\xb1", 120},
  };
  for (const Case& c : cases) {
    auto keys = Decode(c.bytes, false, true);
    ASSERT_EQ(keys.size(), 1u) << c.what;
    EXPECT_TRUE(keys[0].alt) << c.what;
    EXPECT_EQ(keys[0].scan, c.scan) << c.what;
    // On a terminal that is not UTF-8 the same bytes are two characters.
    auto raw = Decode(c.bytes, false, false);
    ASSERT_EQ(raw.size(), 2u) << c.what;
    EXPECT_FALSE(raw[0].alt || raw[1].alt) << c.what;
  }
  // A UTF-8 character cut short is dropped, and what cut it is decoded.
  auto keys = Decode("\xc3" "a", true, true);
  // C3 needs one more byte in the range 80 to BF. The a is outside it, so the C3 goes and the a
  // stays a plain key.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].text, "a");
}
