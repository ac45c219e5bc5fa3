// The small text files of lines (count.dat, accuse.dat, lastwin.dat,
// fame.dat, wea.dat, sus.dat, weapon.dat, suspect.dat, sleuther.cfg) and the
// one rule they are read by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gamefiles/status.h"

namespace gamefiles {

// Splits text into items the way ReadItem reads them, one after another:
// leading blanks skipped; an item that begins with a double quote runs to
// the next double quote (the rest of its line up to a comma is skipped);
// any other item ends at the first comma or at the end of the line. A line
// ends at LF, one CR before it dropped. An empty line is one empty item;
// the end of the text after a final line end starts no item.
std::vector<std::string> SplitItems(std::string_view text);

// Reads the first `count` items under a shared read; Failed when the file is
// missing or holds fewer items.
Status ReadItems(std::string_view name, std::size_t count, std::vector<std::string>& items);
// Reads every item of the file (fame.dat, the House Detective's lists).
Status ReadAllItems(std::string_view name, std::vector<std::string>& items);
// Replaces the file with these lines, each followed by CR LF, atomically,
// under the exclusive lock; creates it when missing.
Status WriteLines(std::string_view name, const std::vector<std::string>& lines);
// Appends one line and CR LF under the exclusive lock; creates the file.
Status AppendLine(std::string_view name, std::string_view line);

}  // namespace gamefiles
