/*
 * Text and number helpers that test characters by ASCII range, so the locale has no say and bytes
 * above 127 pass through unchanged. The parsers skip leading blanks, stop at the first character
 * that does not fit and give 0 when they find no digits, so callers get no error to check.
 */
#include "door/text.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace door {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  char u = UpperChar(c);
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

}  // namespace

// Lowers everything first, then raises the first character and each one after an apostrophe,
// blank, hyphen or full stop: "o'NEIL-smith" becomes "O'Neil-Smith".
std::string ProperName(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerChar(c);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i == 0) {
      out[i] = UpperChar(out[i]);
      continue;
    }
    char before = out[i - 1];
    if (before == '\'' || before == ' ' || before == '-' || before == '.') out[i] = UpperChar(out[i]);
  }
  return out;
}

bool IsControlCharacter(char c) {
  auto code = static_cast<unsigned char>(c);
  return code < 32 || code == 127;
}

std::string WithoutControls(std::string_view text) {
  std::string out;
  AppendWithoutControls(out, text);
  return out;
}

// Appended in runs between the control characters, not byte by byte: a
// list line is made of it.
void AppendWithoutControls(std::string& out, std::string_view text) {
  // `start` is the first byte not yet copied. `text` must not be a view into `out`, whose buffer
  // may move as it grows.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsControlCharacter(text[i])) continue;
    out.append(text.data() + start, i - start);
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

std::string NumberText(int16_t value) { return std::to_string(value); }

void UpperInPlace(std::string& text) {
  for (char& c : text) c = UpperChar(c);
}

std::string Upper(std::string_view text) {
  std::string out(text);
  UpperInPlace(out);
  return out;
}

int32_t ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '&') {
    // "&H1F": the character after "&" names the base; the rest is hex.
    i += 2;
    // Unsigned, so overlong input wraps to its low 32 bits: "&HFFFF" gives 65535, "&HFFFFFFFF"
    // gives -1. A lone "&" leaves `i` past the end, the loop does not run and the result is 0.
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) break;
      value = value * 16u + static_cast<uint32_t>(d);
    }
    return static_cast<int32_t>(value);
  }
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Held at one above the maximum, not at it, so that "-2147483648" can still be reached; the
    // next digit then cannot overflow 64 bits either.
    if (value > std::numeric_limits<int32_t>::max()) value = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Knows no exponent: "-2.5x" gives -2.5, "1e3" gives 1.
double LeadingValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  bool any = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      value += (text[i] - '0') * scale;
      scale /= 10;
      any = true;
    }
  }
  if (!any) return 0;
  return negative ? -value : value;
}

long RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // Half the range of long keeps the casts valid although a double cannot hold every large long
  // exactly; infinities end at these limits too.
  constexpr double kMax = static_cast<double>(std::numeric_limits<long>::max() / 2);
  if (value > kMax) return static_cast<long>(kMax);
  if (value < -kMax) return static_cast<long>(-kMax);
  int saved = std::fegetround();
  // nearbyint follows the current rounding mode, so it is set for the call and then put back: 2.5
  // gives 2, 3.5 gives 4.
  std::fesetround(FE_TONEAREST);
  double r = std::nearbyint(value);
  std::fesetround(saved);
  return static_cast<long>(r);
}

// Strips blanks and NUL bytes, but not tabs or line ends.
std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return std::string(text.substr(0, end));
}

}  // namespace door
