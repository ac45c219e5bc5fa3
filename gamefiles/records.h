// The fixed-layout records of players.dat, MESSAGES.DAT and TEAMS.DAT,
// encoded and decoded field by field at their offsets (16-bit integers
// little-endian). A decoded text field holds exactly its width of bytes as
// stored; Encode cuts or blank-pads each text to its width. Reserved bytes
// travel unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gamefiles {

struct PlayerRecord {
  static constexpr std::size_t kSize = 116;
  // Where PlayerName lies, for scans that look at nothing else.
  static constexpr std::size_t kNameOffset = 52, kNameWidth = 30;
  std::string LastPlayDate;  // 10 at 0
  int16_t Horizontal = 0;    // at 10
  int16_t Vertical = 0;      // at 12
  std::string LastMove;      // 10 at 14
  std::string Notebook;      // 22 at 24
  int16_t TeamNumber = 0;    // at 46
  std::array<std::uint8_t, 4> Reserved48{};
  std::string PlayerName;  // 30 at 52
  std::array<std::uint8_t, 30> Reserved82{};
  std::string BloodVertical;    // 2 at 112
  std::string BloodHorizontal;  // 2 at 114

  static PlayerRecord Zero();  // 116 zero bytes, decoded
  static PlayerRecord Decode(std::span<const std::uint8_t, kSize> bytes);
  // As Decode, into this record: its texts keep their room, so a walk over
  // a whole file decodes without a heap allocation per record.
  void DecodeFrom(std::span<const std::uint8_t, kSize> bytes);
  void Encode(std::span<std::uint8_t, kSize> bytes) const;
};

struct MessageRecord {
  static constexpr std::size_t kSize = 299;
  static constexpr std::size_t kMaxRecords = 32767;
  // Where Recipient lies, for scans that look at nothing else.
  static constexpr std::size_t kRecipientOffset = 2, kRecipientWidth = 30;
  int16_t DaysOnSystem = 0;  // at 0
  std::string Recipient;     // 30 at 2
  std::string TextLine1;     // 79 at 32
  std::string TextLine2;     // 79 at 111
  std::string TextLine3;     // 79 at 190
  std::string Sender;        // 30 at 269

  bool IsFree() const;  // Recipient is exactly the FreeMarker
  static MessageRecord Decode(std::span<const std::uint8_t, kSize> bytes);
  void DecodeFrom(std::span<const std::uint8_t, kSize> bytes);  // as PlayerRecord's
  void Encode(std::span<std::uint8_t, kSize> bytes) const;
};
inline constexpr const char* kFreeMarker = "******************************";

struct TeamRecord {
  static constexpr std::size_t kSize = 240;
  std::string TeamName;      // 50 at 0
  std::string TeamPassword;  // 6 at 50
  int16_t TeamId = 0;        // at 56
  std::array<std::string, 5> Members;  // 30 each at 58, 88, 118, 148, 178
  std::array<std::uint8_t, 32> Reserved208{};

  bool IsPlaceholder() const;  // TeamName "NOTHING", trailing blanks ignored
  static TeamRecord Placeholder();
  static TeamRecord Decode(std::span<const std::uint8_t, kSize> bytes);
  void DecodeFrom(std::span<const std::uint8_t, kSize> bytes);  // as PlayerRecord's
  void Encode(std::span<std::uint8_t, kSize> bytes) const;
};

// Text of a fixed field without its trailing blanks (and NULs of a field
// that was never written).
std::string Trimmed(const std::string& field);
// The same as a view into the field.
std::string_view TrimmedView(std::string_view field);

}  // namespace gamefiles
