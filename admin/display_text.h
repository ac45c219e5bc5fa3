// The game's texts (code page 437 bytes, typed by callers) as the sysop's
// tools show them: UTF-8 for a terminal, where no byte of a name can become
// a control sequence, and JSON strings; and a name the sysop types (UTF-8)
// as the game stores it.
#pragma once

#include <string>
#include <string_view>

namespace admin {

// UTF-8 for a terminal: bytes 128 to 255 as code page 437 shows them, the
// control bytes 1 to 31 and 127 as the symbols it shows for them, NUL as a
// blank.
std::string ShownText(std::string_view cp437);

// Text that is not the game's (a path, a word typed on the command line),
// kept as it is but for control bytes, which become "?".
std::string SafeText(std::string_view text);

// A quoted JSON string of the same characters; control characters escaped.
std::string JsonString(std::string_view cp437);

// `text` cut or filled with blanks to `width` characters, then shown.
std::string ShownColumn(std::string_view cp437, std::size_t width);

// A name typed on the sysop's terminal, as code page 437: UTF-8 is
// converted (the symbols ShownText gives control bytes back to those
// bytes, so a name copied from a listing finds its player); bytes that are
// not UTF-8 are taken as they are. Empty, with `problem` set, when the
// name cannot be a player's name.
std::string TypedName(std::string_view typed, std::string& problem);

}  // namespace admin
