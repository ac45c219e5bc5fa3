// What a caller's terminal shows, reduced to text a script can match: the
// colour and cursor sequences, form feeds, bells and backspaces taken out,
// line ends as LF alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stress {

std::string PlainText(std::string_view bytes);

// The text without trailing blanks and line ends (an input field shows as
// blanks after its prompt).
std::string_view TrimmedTail(std::string_view text);

bool EndsWith(std::string_view text, std::string_view end);

// The last "Location (v,h)" in the text.
std::optional<std::pair<int, int>> LastLocation(std::string_view text);

// The text on the line after `marker` up to its line end; nullopt when the
// marker is absent (the last occurrence counts).
std::optional<std::string> RestOfLine(std::string_view text, std::string_view marker);

// The last line that ends in `end` (line end excluded).
std::optional<std::string> LineEndingWith(std::string_view text, std::string_view end);

// " n. name" lines of a team roster, after its heading.
std::vector<std::pair<int, std::string>> RosterLines(std::string_view text);

}  // namespace stress
