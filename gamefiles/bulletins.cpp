#include "gamefiles/bulletins.h"

#include <iconv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "gamefiles/file_calls.h"
#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"

namespace gamefiles {

namespace {

// The few ANSI codes of the bulletin, named once. The game's own colour
// table lives with the door; this file knows no terminal beyond these.
struct BulletinCodes {
  const char* clear = "\x1b[2J\x1b[H";
  const char* reset = "\x1b[0m";
  const char* white = "\x1b[1;37m";
  const char* yellow = "\x1b[1;33m";
  const char* magenta = "\x1b[1;35m";
  const char* cyan = "\x1b[1;36m";
};

struct FameFacts {
  std::vector<std::string> fame;  // one entry per Hall of Fame line
  std::string lastWinner;
};

// A stored line as it may reach a BBS caller's terminal: control characters
// (codes 0 to 31 and 127) dropped, so a name stored before names were
// cleaned can never send a terminal command. Codes 128 to 255 are code page
// 437 letters and stay.
std::string Printable(const std::string& line) {
  std::string out;
  for (char ch : line) {
    auto code = static_cast<unsigned char>(ch);
    if (code >= 32 && code != 127) out += ch;
  }
  return out;
}

// A file that does not exist yet reads as empty; a locked one is reported.
Status ReadOptional(std::string_view name, std::vector<std::string>& items) {
  items.clear();
  struct stat st {};
  if (sys::Stat(ResolveName(name), &st) != 0 && errno == ENOENT) return Status::Ok();
  return ReadAllItems(name, items);
}

std::string AnsiBulletin(const FameFacts& facts) {
  BulletinCodes c;
  std::string out = c.clear;
  out += std::string(c.white) + "HALL OF FAME\r\n\r\n";
  for (const std::string& line : facts.fame) out += c.yellow + line + "\r\n";
  out += std::string("\r\n") + c.cyan + "Last winner: " + c.magenta + facts.lastWinner + "\r\n";
  out += c.reset;
  return out;
}

std::string TextBulletin(const FameFacts& facts) {
  std::string out = "HALL OF FAME\r\n\r\n";
  for (const std::string& line : facts.fame) out += line + "\r\n";
  out += "\r\nLast winner: " + facts.lastWinner + "\r\n";
  return out;
}

// Code page 437 bytes as UTF-8, for the JSON file.
std::string Utf8FromCp437(const std::string& text) {
  bool plain = true;
  for (unsigned char ch : text) plain = plain && ch < 128;
  if (plain) return text;
  iconv_t cd = ::iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::string out;
    for (unsigned char ch : text) out += ch < 128 ? static_cast<char>(ch) : '?';
    return out;
  }
  std::string out;
  for (unsigned char ch : text) {
    char in[1] = {static_cast<char>(ch)};
    char buffer[8];
    char* inPtr = in;
    char* outPtr = buffer;
    std::size_t inLeft = 1, outLeft = sizeof buffer;
    if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else {
      out.append(buffer, sizeof buffer - outLeft);
    }
  }
  ::iconv_close(cd);
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char ch : Utf8FromCp437(text)) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20 || ch == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
          out += escaped;
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  return out + "\"";
}

std::string JsonBulletin(const FameFacts& facts) {
  std::string out = "{\n  \"hallOfFame\": [";
  for (std::size_t i = 0; i < facts.fame.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    out += JsonString(facts.fame[i]);
  }
  out += facts.fame.empty() ? "],\n" : "\n  ],\n";
  out += "  \"lastWinner\": " + JsonString(facts.lastWinner) + "\n}\n";
  return out;
}

Status ReplaceFile(const std::string& path, const std::string& content) {
  LockedFile file;
  Status status = LockedFile::Open(path, Sharing::Exclusive, true, file);
  if (!status.ok()) return status;
  return file.Replace(content);
}

constexpr const char* kBulletinNames[] = {"hall-of-fame.ans", "hall-of-fame.txt", "hall-of-fame.json"};

std::string DirectoryPrefix(const std::string& directory) {
  std::string dir = directory.empty() ? "." : directory;
  if (dir.back() != '/') dir += '/';
  return dir;
}

// A file made and removed again: the directory takes new files (the
// replacements are made beside the bulletins and renamed over them).
Status TryMakingAFile(const std::string& dir) {
  const std::string probe = dir + ".sleuther.probe." + std::to_string(::getpid()) + ".tmp";
  int fd = sys::Open(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Status::Failed(dir.substr(0, dir.size() - 1), ErrorText(errno));
  sys::Close(fd);
  sys::Unlink(probe);
  return Status::Ok();
}

}  // namespace

Status CheckBulletins(const std::string& directory) {
  const std::string dir = DirectoryPrefix(directory);
  struct stat st {};
  if (sys::Stat(dir, &st) != 0) return Status::Failed(directory, ErrorText(errno));
  if (!S_ISDIR(st.st_mode)) return Status::Failed(directory, ErrorText(ENOTDIR));
  Status status = TryMakingAFile(dir);
  for (const char* name : kBulletinNames) {
    if (!status.ok()) break;
    const std::string path = dir + name;
    if (sys::Stat(path, &st) != 0 && errno == ENOENT) continue;
    // Opened and a replacement begun as the write would, then let go.
    LockedFile file;
    status = LockedFile::Open(path, Sharing::Exclusive, false, file);
    Replacement trial;
    if (status.ok()) status = file.BeginReplace(trial);
  }
  return status;
}

Status WriteBulletins(const std::string& directory) {
  FameFacts facts;
  Status status = ReadOptional("fame.dat", facts.fame);
  if (!status.ok()) return status;
  std::vector<std::string> last;
  status = ReadOptional("lastwin.dat", last);
  if (!status.ok()) return status;
  if (!last.empty()) facts.lastWinner = last.front();
  for (std::string& line : facts.fame) line = Printable(line);
  facts.lastWinner = Printable(facts.lastWinner);

  const std::string dir = DirectoryPrefix(directory);
  const std::string contents[] = {AnsiBulletin(facts), TextBulletin(facts), JsonBulletin(facts)};
  for (std::size_t i = 0; i < std::size(kBulletinNames); ++i) {
    status = ReplaceFile(dir + kBulletinNames[i], contents[i]);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace gamefiles
