// What a caller's terminal shows, reduced to text a script can match: the
// colour and cursor sequences, form feeds, bells and backspaces taken out,
// line ends as LF alone.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stress {

namespace screen_detail {

constexpr char kEscape = 27;

inline bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7e; }

inline std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text;
}

}  // namespace screen_detail

inline std::string PlainText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == screen_detail::kEscape) {
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < bytes.size() && !screen_detail::IsFinalByte(bytes[j])) ++j;
        i = j;
      }
      continue;
    }
    if (c == '\f' || c == '\a' || c == '\b' || c == '\r') continue;
    out += c;
  }
  return out;
}

// The text without trailing blanks and line ends (an input field shows as
// blanks after its prompt).
inline std::string_view TrimmedTail(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

inline bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The last "Location (v,h)" in the text.
inline std::optional<std::pair<int, int>> LastLocation(std::string_view text) {
  constexpr std::string_view kMarker = "Location (";
  std::size_t at = text.rfind(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string rest(text.substr(at + kMarker.size(), 8));
  char* end = nullptr;
  long v = std::strtol(rest.c_str(), &end, 10);
  if (*end != ',') return std::nullopt;
  long h = std::strtol(end + 1, &end, 10);
  if (*end != ')') return std::nullopt;
  return std::make_pair(static_cast<int>(v), static_cast<int>(h));
}

// The text on the line after `marker` up to its line end; nullopt when the
// marker is absent (the last occurrence counts).
inline std::optional<std::string> RestOfLine(std::string_view text, std::string_view marker) {
  std::size_t at = text.rfind(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t from = at + marker.size();
  std::size_t end = text.find('\n', from);
  return std::string(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
}

// The last line that ends in `end` (line end excluded).
inline std::optional<std::string> LineEndingWith(std::string_view text, std::string_view end) {
  for (std::size_t at = text.rfind(end); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : text.rfind(end, at - 1)) {
    std::size_t after = at + end.size();
    if (after != text.size() && text[after] != '\n') continue;
    std::size_t start = text.rfind('\n', at);
    start = start == std::string_view::npos ? 0 : start + 1;
    return std::string(text.substr(start, at - start));
  }
  return std::nullopt;
}

// " n. name" lines of a team roster, after its heading.
inline std::vector<std::pair<int, std::string>> RosterLines(std::string_view text) {
  std::vector<std::pair<int, std::string>> lines;
  std::size_t at = text.rfind(" Team Roster ");
  if (at == std::string_view::npos) return lines;
  std::size_t pos = text.find('\n', at);
  while (pos != std::string_view::npos && pos + 1 < text.size()) {
    std::size_t start = pos + 1;
    std::size_t end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    pos = end;
    if (line.size() < 4 || line[0] != ' ' || line[1] < '0' || line[1] > '9') continue;
    char* after = nullptr;
    long n = std::strtol(line.c_str() + 1, &after, 10);
    if (after[0] != '.' || after[1] != ' ') continue;
    lines.emplace_back(static_cast<int>(n), screen_detail::TrimRight(after + 2));
  }
  return lines;
}

}  // namespace stress
