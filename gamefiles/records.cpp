/*
 * Converts player, message and team records between their stored bytes and structs, one field at a
 * time, so neither struct padding nor the host's byte order matters. Decode makes a record and
 * hands it to DecodeFrom, and Encode mirrors that offset for offset, so a layout change must be
 * made in both and in kSize. Decoded texts keep their padding, so callers trim them before
 * comparing with shorter text.
 */
#include "gamefiles/records.h"

#include <algorithm>

namespace gamefiles {

namespace {

// Field readers and writers at explicit offsets; integers little-endian.
int16_t GetInt16(std::span<const std::uint8_t> bytes, std::size_t at) {
  // The bytes are joined unsigned and made signed last: FE FF gives 0xFFFE, which is -2.
  return static_cast<int16_t>(static_cast<std::uint16_t>(bytes[at]) |
                              static_cast<std::uint16_t>(bytes[at + 1]) << 8);
}

void PutInt16(std::span<std::uint8_t> bytes, std::size_t at, int16_t value) {
  auto raw = static_cast<std::uint16_t>(value);
  bytes[at] = static_cast<std::uint8_t>(raw & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(raw >> 8);
}

// Into the text's own room, which a text of the same width already has.
void GetText(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width, std::string& into) {
  // The explicit width keeps NUL bytes and trailing blanks, which a plain C string copy would
  // lose.
  into.assign(reinterpret_cast<const char*>(bytes.data() + at), width);
}

// Cut to the width, or filled with blanks on the right.
void PutText(std::span<std::uint8_t> bytes, std::size_t at, std::size_t width,
             const std::string& text) {
  // "OPEN" in a field of 30 copies 4 bytes and adds 26 blanks; a text longer than the field loses
  // its end without notice.
  std::size_t n = std::min(width, text.size());
  std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), n, bytes.begin() + at);
  std::fill_n(bytes.begin() + at + n, width - n, static_cast<std::uint8_t>(' '));
}

template <std::size_t N>
std::array<std::uint8_t, N> GetBytes(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::array<std::uint8_t, N> out{};
  std::copy_n(bytes.begin() + at, N, out.begin());
  return out;
}

template <std::size_t N>
void PutBytes(std::span<std::uint8_t> bytes, std::size_t at, const std::array<std::uint8_t, N>& from) {
  std::copy(from.begin(), from.end(), bytes.begin() + at);
}

}  // namespace

// The texts come out as NULs at full width, not empty, so encoding the result gives zero bytes
// again. A default-constructed record would encode its empty texts as blanks.
PlayerRecord PlayerRecord::Zero() {
  std::array<std::uint8_t, kSize> zero{};
  return Decode(zero);
}

PlayerRecord PlayerRecord::Decode(std::span<const std::uint8_t, kSize> b) {
  PlayerRecord r;
  r.DecodeFrom(b);
  return r;
}

void PlayerRecord::DecodeFrom(std::span<const std::uint8_t, kSize> b) {
  PlayerRecord& r = *this;
  GetText(b, 0, 10, r.LastPlayDate);
  r.Horizontal = GetInt16(b, 10);
  r.Vertical = GetInt16(b, 12);
  GetText(b, 14, 10, r.LastMove);
  GetText(b, 24, 22, r.Notebook);
  r.TeamNumber = GetInt16(b, 46);
  // Kept only so that Encode can put the same bytes back; a record built afresh writes zeros here.
  r.Reserved48 = GetBytes<4>(b, 48);
  GetText(b, 52, 30, r.PlayerName);
  r.Reserved82 = GetBytes<30>(b, 82);
  GetText(b, 112, 2, r.BloodVertical);
  GetText(b, 114, 2, r.BloodHorizontal);
}

void PlayerRecord::Encode(std::span<std::uint8_t, kSize> b) const {
  PutText(b, 0, 10, LastPlayDate);
  PutInt16(b, 10, Horizontal);
  PutInt16(b, 12, Vertical);
  PutText(b, 14, 10, LastMove);
  PutText(b, 24, 22, Notebook);
  PutInt16(b, 46, TeamNumber);
  PutBytes(b, 48, Reserved48);
  PutText(b, 52, 30, PlayerName);
  PutBytes(b, 82, Reserved82);
  PutText(b, 112, 2, BloodVertical);
  PutText(b, 114, 2, BloodHorizontal);
}

// Compares the whole untrimmed field, so a marker followed by blanks, or one cut short, does not
// count as free.
bool MessageRecord::IsFree() const { return Recipient == kFreeMarker; }

MessageRecord MessageRecord::Decode(std::span<const std::uint8_t, kSize> b) {
  MessageRecord r;
  r.DecodeFrom(b);
  return r;
}

// The fields lie end to end without gaps: the last starts at 269 and its 30 bytes end at 299,
// which is kSize.
void MessageRecord::DecodeFrom(std::span<const std::uint8_t, kSize> b) {
  MessageRecord& r = *this;
  r.DaysOnSystem = GetInt16(b, 0);
  GetText(b, 2, 30, r.Recipient);
  GetText(b, 32, 79, r.TextLine1);
  GetText(b, 111, 79, r.TextLine2);
  GetText(b, 190, 79, r.TextLine3);
  GetText(b, 269, 30, r.Sender);
}

void MessageRecord::Encode(std::span<std::uint8_t, kSize> b) const {
  PutInt16(b, 0, DaysOnSystem);
  PutText(b, 2, 30, Recipient);
  PutText(b, 32, 79, TextLine1);
  PutText(b, 111, 79, TextLine2);
  PutText(b, 190, 79, TextLine3);
  PutText(b, 269, 30, Sender);
}

bool TeamRecord::IsPlaceholder() const {
  // Works on a copy and strips blanks only, so the check fits both a bare "NOTHING" and one padded
  // to 50, while a name padded with NULs does not match.
  std::string name = TeamName;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name == "NOTHING";
}

TeamRecord TeamRecord::Placeholder() {
  TeamRecord r;
  r.TeamName = "NOTHING";
  r.TeamPassword = "";
  r.TeamId = 0;
  r.Members.fill("OPEN");
  std::array<std::uint8_t, kSize> bytes{};
  r.Encode(bytes);
  return Decode(bytes);  // fields at their full stored width
}

TeamRecord TeamRecord::Decode(std::span<const std::uint8_t, kSize> b) {
  TeamRecord r;
  r.DecodeFrom(b);
  return r;
}

void TeamRecord::DecodeFrom(std::span<const std::uint8_t, kSize> b) {
  TeamRecord& r = *this;
  GetText(b, 0, 50, r.TeamName);
  GetText(b, 50, 6, r.TeamPassword);
  r.TeamId = GetInt16(b, 56);
  // Member i starts at 58 + 30 * i, so the fifth, i = 4, starts at 178 and ends at 208, where the
  // reserved bytes begin.
  for (std::size_t i = 0; i < r.Members.size(); ++i) GetText(b, 58 + 30 * i, 30, r.Members[i]);
  r.Reserved208 = GetBytes<32>(b, 208);
}

void TeamRecord::Encode(std::span<std::uint8_t, kSize> b) const {
  PutText(b, 0, 50, TeamName);
  PutText(b, 50, 6, TeamPassword);
  PutInt16(b, 56, TeamId);
  for (std::size_t i = 0; i < Members.size(); ++i) PutText(b, 58 + 30 * i, 30, Members[i]);
  PutBytes(b, 208, Reserved208);
}

std::string Trimmed(const std::string& field) { return std::string(TrimmedView(field)); }

// Strips blanks and NULs from the end in whatever mix they come, and leaves those inside the text.
// A field of nothing else gives an empty view. The view points into the caller's field and must
// not outlive it; Trimmed makes a copy for longer use.
std::string_view TrimmedView(std::string_view field) {
  std::size_t end = field.size();
  while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) --end;
  return field.substr(0, end);
}

}  // namespace gamefiles
