#include "door/keys.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using door::LocalKey;

std::deque<LocalKey> Decode(const std::string& bytes, bool settle = true, bool utf8 = false) {
  door::KeyDecoder d;
  d.SetUtf8(utf8);
  std::deque<LocalKey> keys;
  d.Feed(bytes, keys);
  if (settle) d.EscapeDelayExpired(keys);
  return keys;
}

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
  auto keys = Decode("\x1b[");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].alt);
}

TEST(KeyDecoder, Utf8TypingBecomesCodePage437) {
  auto keys = Decode("\xc3\xa9\xe2\x96\x91\xe2\x82\xac" "a", true, true);  // é ░ € a
  ASSERT_EQ(keys.size(), 3u);  // the euro sign has no byte in code page 437
  EXPECT_EQ(keys[0].text, "\x82");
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
  EXPECT_EQ(door::KeyDecoder::Classify("\x1b[9Z", k, used), door::KeyDecoder::Match::Invalid);
  EXPECT_EQ(used, 4u);
}

}  // namespace
