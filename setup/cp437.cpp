/*
 * Converts single characters between code page 437 and UTF-8 through a pair of tables built
 * together on first use. BuildTables walks the 256 byte values, takes ASCII as it is and asks
 * iconv for the upper half. Both public functions then look up the same constant tables, so a
 * lookup never converts anything.
 */
#include "setup/cp437.h"

#include <iconv.h>

#include <array>
#include <map>

namespace setup {

namespace {

bool IsControl(int byte) { return byte < 32 || byte == 127; }

struct Tables {
  std::array<std::string, 256> toUtf8;
  // The transparent comparison lets find take a string_view without building a string.
  std::map<std::string, std::uint8_t, std::less<>> fromUtf8;
};

std::string ConvertOne(iconv_t converter, std::uint8_t byte) {
  char in = static_cast<char>(byte);
  char out[8];
  char* inPtr = &in;
  char* outPtr = out;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  // Puts the converter back in its initial state, so one byte's failure cannot affect the next.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
    return "";
  }
  return std::string(out, static_cast<std::size_t>(outPtr - out));
}

// Built once from the C library's own table of the code page. Without it
// (a system with no conversion modules) the upper half shows as "?".
Tables BuildTables() {
  Tables tables;
  iconv_t converter = iconv_open("UTF-8", "CP437");
  for (int byte = 0; byte < 256; ++byte) {
    if (IsControl(byte)) continue;
    std::string utf8;
    if (byte < 128) {
      utf8 = std::string(1, static_cast<char>(byte));
    } else if (converter != reinterpret_cast<iconv_t>(-1)) {
      utf8 = ConvertOne(converter, static_cast<std::uint8_t>(byte));
    }
    if (utf8.empty()) utf8.push_back('?');
    tables.toUtf8[static_cast<std::size_t>(byte)] = utf8;
    // A "?" standing in for a failed upper byte is not entered here, so "?" maps back to 63.
    if (byte < 128 || utf8 != "?") tables.fromUtf8.emplace(utf8, static_cast<std::uint8_t>(byte));
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  return tables;
}

const Tables& TheTables() {
  static const Tables tables = BuildTables();
  return tables;
}

}  // namespace

const std::string& Cp437ToUtf8(std::uint8_t byte) { return TheTables().toUtf8[byte]; }

int Utf8ToCp437(std::string_view utf8) {
  const auto& map = TheTables().fromUtf8;
  auto found = map.find(utf8);
  return found == map.end() ? -1 : found->second;
}

}  // namespace setup
