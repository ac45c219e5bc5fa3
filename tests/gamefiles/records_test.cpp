/*
 * Pins the byte layout of the player, message and team records through Decode and Encode. Some
 * tests fill a zeroed buffer at fixed offsets and read the decoded fields, others set fields and
 * look at the encoded bytes, and a round trip over random bytes covers those that no field test
 * names. The rules for the free marker, the placeholder team and trimming are checked on records
 * held in memory, without touching a file.
 */
#include "gamefiles/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

namespace {

using gamefiles::MessageRecord;
using gamefiles::PlayerRecord;
using gamefiles::TeamRecord;

template <std::size_t N>
std::array<std::uint8_t, N> RandomBytes(unsigned seed) {
  // A fixed seed gives the same bytes in each run, so the seed printed with a failure is enough to
  // repeat it.
  std::mt19937 engine(seed);
  std::array<std::uint8_t, N> bytes{};
  for (auto& b : bytes) b = static_cast<std::uint8_t>(engine());
  return bytes;
}

template <std::size_t N>
void PutText(std::array<std::uint8_t, N>& bytes, std::size_t at, const char* text) {
  // Copies without the closing NUL, so the rest of the field keeps its zero bytes. The caller must
  // leave room: at plus the text length may not pass N.
  std::memcpy(bytes.data() + at, text, std::strlen(text));
}

// Every byte, reserved ones included, must survive a decode and encode.
TEST(Records, RoundTripByteForByte) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    auto player = RandomBytes<PlayerRecord::kSize>(seed);
    std::array<std::uint8_t, PlayerRecord::kSize> playerOut{};
    PlayerRecord::Decode(player).Encode(playerOut);
    EXPECT_EQ(player, playerOut) << "seed " << seed;

    auto message = RandomBytes<MessageRecord::kSize>(seed);
    std::array<std::uint8_t, MessageRecord::kSize> messageOut{};
    MessageRecord::Decode(message).Encode(messageOut);
    EXPECT_EQ(message, messageOut) << "seed " << seed;

    auto team = RandomBytes<TeamRecord::kSize>(seed);
    std::array<std::uint8_t, TeamRecord::kSize> teamOut{};
    TeamRecord::Decode(team).Encode(teamOut);
    EXPECT_EQ(team, teamOut) << "seed " << seed;
  }
}

TEST(Records, PlayerFieldsAtTheirOffsets) {
  std::array<std::uint8_t, PlayerRecord::kSize> b{};
  PutText(b, 0, "12-19-2026");
  b[10] = 0x05;  // Horizontal 5
  b[12] = 0x0A;  // Vertical 10
  PutText(b, 14, "No Where  ");
  PutText(b, 24, "X---------------------");
  // Low byte first: 0x02 + 0x01 * 256 = 258. Read the other way round it would be 513.
  b[46] = 0x02;
  b[47] = 0x01;  // TeamNumber 258
  b[48] = 0xAB;
  PutText(b, 52, "Jane Doe");
  b[111] = 0xCD;
  PutText(b, 112, "10");
  PutText(b, 114, "3 ");
  PlayerRecord r = PlayerRecord::Decode(b);
  EXPECT_EQ(r.LastPlayDate, "12-19-2026");
  EXPECT_EQ(r.Horizontal, 5);
  EXPECT_EQ(r.Vertical, 10);
  EXPECT_EQ(r.LastMove, "No Where  ");
  EXPECT_EQ(r.Notebook, "X---------------------");
  EXPECT_EQ(r.TeamNumber, 258);
  EXPECT_EQ(r.Reserved48[0], 0xAB);
  // Decode hands back the full 30-byte field, so the 22 zero bytes behind the 8 characters stay in
  // the string; dropping them is left to Trimmed.
  EXPECT_EQ(r.PlayerName, std::string("Jane Doe") + std::string(22, '\0'));
  EXPECT_EQ(r.Reserved82[29], 0xCD);
  EXPECT_EQ(r.BloodVertical, "10");
  EXPECT_EQ(r.BloodHorizontal, "3 ");
}

TEST(Records, NegativeIntegersAreLittleEndianTwosComplement) {
  std::array<std::uint8_t, MessageRecord::kSize> b{};
  // 0xFFFE is 65534 unsigned, and 65534 - 65536 = -2. The way back uses -32768, bit pattern
  // 0x8000, so the low byte is 0x00 and the high byte 0x80.
  b[0] = 0xFE;
  b[1] = 0xFF;
  EXPECT_EQ(MessageRecord::Decode(b).DaysOnSystem, -2);
  MessageRecord m = MessageRecord::Decode(b);
  m.DaysOnSystem = -32768;
  m.Encode(b);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x80);
}

TEST(Records, EncodeCutsOrBlankPadsText) {
  PlayerRecord r = PlayerRecord::Zero();
  r.PlayerName = "Bob";
  r.LastMove = "A direction far too long";
  std::array<std::uint8_t, PlayerRecord::kSize> b{};
  r.Encode(b);
  // 3 letters and 27 blanks fill the 30 bytes. The 24-character direction loses its last 14, so it
  // can't run into the notebook at byte 24.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data() + 52), 30), "Bob" + std::string(27, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data() + 14), 10), "A directio");
  EXPECT_EQ(b[24], 0);  // the untouched zero notebook stays zero bytes
}

TEST(Records, MessageFieldsAtTheirOffsets) {
  std::array<std::uint8_t, MessageRecord::kSize> b{};
  b[0] = 4;
  PutText(b, 2, gamefiles::kFreeMarker);
  PutText(b, 32, "line one");
  // Text lines are 79 bytes wide: 32 + 79 = 111, 111 + 79 = 190, and 190 + 79 = 269, where the
  // sender starts.
  PutText(b, 111, "line two");
  PutText(b, 190, "line three");
  PutText(b, 269, "Sender Name");
  MessageRecord m = MessageRecord::Decode(b);
  EXPECT_EQ(m.DaysOnSystem, 4);
  EXPECT_TRUE(m.IsFree());
  EXPECT_EQ(gamefiles::Trimmed(m.TextLine1), "line one");
  EXPECT_EQ(gamefiles::Trimmed(m.TextLine2), "line two");
  EXPECT_EQ(gamefiles::Trimmed(m.TextLine3), "line three");
  EXPECT_EQ(gamefiles::Trimmed(m.Sender), "Sender Name");
}

TEST(Records, FreeMarkerMustBeExact) {
  MessageRecord m;
  m.Recipient = gamefiles::kFreeMarker;
  EXPECT_TRUE(m.IsFree());
  // These are 30 characters as well, so one differing character at the end is enough for the
  // record to count as in use.
  m.Recipient = std::string(29, '*') + " ";
  EXPECT_FALSE(m.IsFree());
  m.Recipient = "All";
  EXPECT_FALSE(m.IsFree());
}

TEST(Records, TeamFieldsAndPlaceholder) {
  std::array<std::uint8_t, TeamRecord::kSize> b{};
  PutText(b, 0, "Sleuths");
  PutText(b, 50, "SECRET");
  b[56] = 3;
  // Member names are 30 bytes apart, at 58, 88, 118, 148 and 178; the last one ends at 208, where
  // the reserved bytes begin.
  for (int i = 0; i < 5; ++i) PutText(b, 58 + 30 * i, i == 0 ? "Founder" : "OPEN");
  b[239] = 0x77;
  TeamRecord t = TeamRecord::Decode(b);
  EXPECT_EQ(gamefiles::Trimmed(t.TeamName), "Sleuths");
  EXPECT_EQ(t.TeamPassword, "SECRET");
  EXPECT_EQ(t.TeamId, 3);
  EXPECT_EQ(gamefiles::Trimmed(t.Members[0]), "Founder");
  EXPECT_EQ(gamefiles::Trimmed(t.Members[4]), "OPEN");
  EXPECT_EQ(t.Reserved208[31], 0x77);
  EXPECT_FALSE(t.IsPlaceholder());

  TeamRecord p = TeamRecord::Placeholder();
  EXPECT_TRUE(p.IsPlaceholder());
  EXPECT_EQ(p.TeamId, 0);
  std::array<std::uint8_t, TeamRecord::kSize> pb{};
  p.Encode(pb);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pb.data()), 50), "NOTHING" + std::string(43, ' '));

  // Trailing blanks make no difference to the placeholder check, but letter case and a leading
  // blank do.
  struct Case {
    const char* name;
    bool placeholder;
  } cases[] = {{"NOTHING", true}, {"NOTHING   ", true}, {"Nothing", false}, {" NOTHING", false}};
  for (const Case& c : cases) {
    TeamRecord r;
    r.TeamName = c.name;
    EXPECT_EQ(r.IsPlaceholder(), c.placeholder) << '"' << c.name << '"';
  }
}

TEST(Records, TrimmedDropsTrailingBlanksAndNuls) {
  // Entries with NULs inside give their length, because a plain literal would end at the first
  // one: "Jane" and 3 NULs make 7. Blanks and NULs go from the end in any mix, while leading
  // blanks stay.
  struct Case {
    std::string field, trimmed;
  } cases[] = {
      {"Jane Doe   ", "Jane Doe"},
      {std::string("Jane\0\0\0", 7), "Jane"},
      {std::string("Jane \0 \0", 8), "Jane"},
      {"  Lead", "  Lead"},
      {"    ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(gamefiles::Trimmed(c.field), c.trimmed);
}

}  // namespace
