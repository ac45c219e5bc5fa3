/*
 * Turns the file a BBS leaves about its caller into CallerFacts. Reading goes from path to layout
 * type, from there to a bounded read of the bytes, and then to a parser that either splits text
 * into lines or picks fixed byte offsets. The size of the content is checked against the layout
 * table before any field is taken, because the field readers index without checks of their own.
 * Both routes then share one last step that cleans the name and limits the minutes. Failures are
 * returned as a status and a message for the sysop.
 */
#include "door/dropfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "door/text.h"

namespace door {

namespace {

// A drop file is a few hundred bytes; anything past this is not read.
constexpr std::size_t kLongestDropFile = 64 * 1024;
// Must stay above 125, the highest offset FromPcBoard reads.
constexpr std::size_t kPcBoardBytes = 127;
// The call clock holds one day at most.
constexpr int32_t kLongestCallMinutes = 1440;

struct Layout {
  DropFileType type;
  const char* name;
  std::size_t lines;  // text lines read (PCBOARD.SYS: bytes)
};

constexpr Layout kLayouts[] = {
    {DropFileType::Dorinfo, "DORINFO", 12},   {DropFileType::DoorSys, "DOOR.SYS", 20},
    {DropFileType::InfoBbs, "INFO.BBS", 9},   {DropFileType::CallInfo, "CALLINFO", 29},
    {DropFileType::SfDoors, "SFDOORS", 11},   {DropFileType::ChainTxt, "CHAIN.TXT", 30},
    {DropFileType::PcBoard, "PCBOARD.SYS", kPcBoardBytes}, {DropFileType::Door32, "DOOR32.SYS", 11},
};

const Layout& LayoutOf(DropFileType type) {
  for (const Layout& l : kLayouts) {
    if (l.type == type) return l;
  }
  // Reached only for None, which has no row; callers deal with None before they ask.
  return kLayouts[0];
}

bool Contains(std::string_view s, std::string_view key) { return s.find(key) != std::string_view::npos; }

// "INFO.BBS" inside "CALLINFO.BBS" is the CALLINFO layout's own name.
bool ContainsInfoBbs(std::string_view upper) {
  // The search goes on after a rejected match, so a real INFO.BBS later in the path still counts.
  // In "CALLINFO.BBS" the match is at 4 and the four characters before it are "CALL", so it is
  // passed over; `at < 4` keeps the subtraction from wrapping.
  for (std::size_t at = upper.find("INFO.BBS"); at != std::string_view::npos; at = upper.find("INFO.BBS", at + 1)) {
    if (at < 4 || upper.substr(at - 4, 4) != "CALL") return true;
  }
  return false;
}

// NUL bytes are dropped at the end only, blanks and tabs at both ends.
std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\0')) --e;
  return std::string(s.substr(b, e - b));
}

// Lines end at LF, one CR before it dropped; a DOS end-of-file mark ends the
// text.
std::vector<std::string> SplitLines(std::string_view bytes) {
  // Lines after the mark do not count towards the layout's minimum.
  std::size_t eof = bytes.find('\x1a');
  if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A closing LF adds no empty line: "a\nb\n" and "a\nb" both give two lines, while "a\n\n" gives
  // "a" and an empty one.
  while (start < bytes.size()) {
    std::size_t lf = bytes.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

// Minutes beyond what the call clock can hold are clamped; a text that holds
// no number stays as it is (it gives a time limit of 0).
std::string ClampMinutes(const std::string& text) {
  // "1500" becomes "1440" and "-5" becomes "0"; a value in range keeps its own spelling.
  int32_t m = ParseNumber(text);
  if (m > kLongestCallMinutes) return std::to_string(kLongestCallMinutes);
  if (m < 0) return "0";
  return text;
}

std::string LastChar(const std::string& s) { return s.empty() ? "" : s.substr(s.size() - 1); }
// Blanks at the end of the line are forgiven, but case is not: "True" is not "TRUE".
bool Is(const std::string& line, const char* word) { return TrimRight(line) == word; }

// The caller must have checked the line count, since `line(n)`, numbered from 1, has no bounds
// check. Only DOOR32.SYS writes to `file`; no layout sets the location, which keeps its default.
CallerFacts FromLines(DropFileType type, const std::vector<std::string>& L, DropFile& file) {
  auto line = [&L](std::size_t n) -> const std::string& { return L[n - 1]; };
  CallerFacts f;
  switch (type) {
    case DropFileType::Dorinfo:
      f.name = line(7) + " " + line(8);
      f.speed = line(5);
      f.port = LastChar(line(4));
      f.minutes = line(12);
      // A comparison of text, not numbers: "2" becomes "1", while "0" and an empty line pass
      // unchanged.
      f.graphics = line(10) > std::string("0") ? "1" : line(10);
      break;
    case DropFileType::DoorSys:
      f.name = line(10);
      f.speed = line(2) + " Baud";
      // The fourth character is the port, so "COM1:" gives "1"; anything shorter gives an empty
      // port.
      f.port = line(1).size() >= 4 ? line(1).substr(3, 1) : "";
      f.minutes = line(19);
      f.graphics = Is(line(20), "GR") ? "1" : "";
      break;
    case DropFileType::InfoBbs:
      f.name = line(1);
      f.speed = line(2);
      f.port = Is(line(5), "TRUE") ? "0" : line(3);
      f.minutes = line(7);
      f.graphics = Is(line(8), "TRUE") ? "1" : "";
      break;
    case DropFileType::CallInfo: {
      f.name = line(1);
      long code = RoundHalfEven(LeadingValue(line(2)));
      switch (code) {
        case 1: f.speed = "300 Baud"; break;
        case 2: f.speed = "1200 Baud"; break;
        case 3: f.speed = "9600 Baud"; break;
        case 4: f.speed = "2400 Baud"; break;
        // An unlisted code is shown as the number itself, with no "Baud" after it.
        default: f.speed = std::to_string(code); break;
      }
      f.port = Is(line(28), "LOCAL") ? "0" : LastChar(line(29));
      f.minutes = line(5);
      f.graphics = Is(line(6), "COLOR") ? "1" : "";
      break;
    }
    case DropFileType::SfDoors:
      f.name = line(2);
      f.speed = line(5) + " Baud";
      f.port = line(6);
      f.minutes = line(7);
      f.graphics = Is(line(10), "TRUE") ? "1" : "";
      break;
    case DropFileType::ChainTxt:
      f.name = line(3);
      f.speed = line(20);
      f.port = line(21);
      f.minutes = std::to_string(ParseNumber(line(16)) / 60);
      f.graphics = line(14);
      break;
    case DropFileType::Door32: {
      file.commType = ParseNumber(line(1));
      file.commHandle = ParseNumber(line(2));
      file.node = ParseNumber(line(11));
      std::string handleName = Trim(WithoutControls(line(7)));
      f.name = handleName.empty() ? line(6) : handleName;
      f.speed = Trim(line(3)) + " Baud";
      // Says only whether the caller is local; the descriptor itself travels in commHandle.
      f.port = file.commType == 0 ? "0" : "1";
      f.minutes = line(9);
      f.graphics = ParseNumber(line(10)) >= 1 ? "1" : "";
      break;
    }
    default:
      break;
  }
  return f;
}

// Needs the length check in ParseDropFile first: `b[...]` on a string_view is unchecked.
CallerFacts FromPcBoard(std::string_view b) {
  CallerFacts f;
  f.graphics = b[11] == 'Y' ? "1" : "";
  f.speed = TrimRight(b.substr(18, 5));
  f.name = TrimRight(b.substr(84, 25));
  // A signed 16-bit number, low byte first: 0x2C 0x01 is 44 + 256 = 300. The casts to unsigned
  // char stop a low byte of 0x80 or more from spreading its sign into the high byte. 0xFF 0xFF
  // gives -1, which ClampMinutes turns into "0".
  int16_t minutes = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(b[109])) |
                                         static_cast<uint16_t>(static_cast<unsigned char>(b[110]) << 8));
  f.minutes = std::to_string(minutes);
  f.port = std::string(1, b[125]);
  return f;
}

// `file` keeps its defaults, so the status must be looked at before the facts are used.
DropFileResult Failure(DropFileResult::Status status, std::string message) {
  DropFileResult r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

}  // namespace

DropFileType DetectDropFileType(std::string_view path) {
  std::string upper = Upper(path);
  DropFileType type = DropFileType::None;
  if (Contains(upper, "DORINFO")) type = DropFileType::Dorinfo;
  if (Contains(upper, "DOOR.SYS")) type = DropFileType::DoorSys;
  if (Contains(upper, "CALLINF")) type = DropFileType::CallInfo;
  // Must use the special search: this test runs after CALLINF and would otherwise replace the type
  // of every CALLINFO.BBS.
  if (ContainsInfoBbs(upper)) type = DropFileType::InfoBbs;
  // The two keys need not touch or stand in order, and a directory name can supply either.
  if (Contains(upper, "SF") && Contains(upper, ".DAT")) type = DropFileType::SfDoors;
  if (Contains(upper, "CHAIN.TXT")) type = DropFileType::ChainTxt;
  if (Contains(upper, "PCBOARD")) type = DropFileType::PcBoard;
  if (Contains(upper, "DOOR32.SYS")) type = DropFileType::Door32;
  return type;
}

const char* DropFileTypeName(DropFileType type) {
  return type == DropFileType::None ? "none" : LayoutOf(type).name;
}

std::string DropFileNotFoundText(const std::string& path) {
  return "ERROR: " + path + " not found or BBS type not recognized";
}

DropFileResult ParseDropFile(const std::string& path, DropFileType type, std::string_view bytes) {
  if (type == DropFileType::None) return Failure(DropFileResult::Status::NotFound, DropFileNotFoundText(path));
  const Layout& layout = LayoutOf(type);
  DropFile file;
  file.type = type;
  if (type == DropFileType::PcBoard) {
    // A longer file is accepted and its extra bytes are ignored.
    if (bytes.size() < kPcBoardBytes) {
      return Failure(DropFileResult::Status::TooShort,
                     "ERROR: " + path + " is too short: a PCBOARD.SYS drop file has " +
                         std::to_string(kPcBoardBytes) + " bytes, this one " + std::to_string(bytes.size()));
    }
    file.facts = FromPcBoard(bytes);
  } else {
    std::vector<std::string> lines = SplitLines(bytes);
    if (lines.size() < layout.lines) {
      std::string what = lines.empty() ? "is empty" : "is too short";
      return Failure(DropFileResult::Status::TooShort,
                     "ERROR: " + path + " " + what + ": a " + layout.name + " drop file has " +
                         std::to_string(layout.lines) + " lines, this one " + std::to_string(lines.size()));
    }
    // Looks only at the lines the layout counts; binary data further down does not refuse the
    // file.
    for (std::size_t i = 0; i < layout.lines; ++i) {
      if (lines[i].find('\0') != std::string::npos) {
        return Failure(DropFileResult::Status::NotText,
                       "ERROR: " + path + " is not a text file: line " + std::to_string(i + 1) +
                           " holds binary data where a " + layout.name + " drop file has text");
      }
    }
    file.facts = FromLines(type, lines, file);
  }
  // The name reaches every other caller's screen (lists, notes, teams, the
  // Hall of Fame): what the host wrote is text, never a terminal command.
  file.facts.name = Trim(WithoutControls(file.facts.name));
  // Done here, after both readers, so that text and binary layouts obey the same range.
  file.facts.minutes = ClampMinutes(file.facts.minutes);
  DropFileResult r;
  r.file = file;
  return r;
}

// Root reads the drop file before it takes on the game directory owner's
// identity: a link in its place that another user made could hand root's
// files to the caller's screen (the caller's name is a line of it).
bool PlantedForRoot(const std::string& path) {
  // lstat describes the link itself, so the owner compared is the link's and not its target's.
  // When lstat fails the answer is false, and the open that follows reports the error.
  if (geteuid() != 0) return false;
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != 0;
}

DropFileResult ReadDropFile(const std::string& path) {
  DropFileType type = DetectDropFileType(path);
  if (PlantedForRoot(path)) {
    return Failure(DropFileResult::Status::Unreadable,
                   "ERROR: " + path + " is a symbolic link that root did not make: not followed");
  }
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one; the regular-file check below then turns both away.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // A path of no known type gets the same answer whatever the error, as the message covers both
    // cases.
    if (errno == ENOENT || errno == ENOTDIR || type == DropFileType::None)
      return Failure(DropFileResult::Status::NotFound, DropFileNotFoundText(path));
    return Failure(DropFileResult::Status::Unreadable,
                   "ERROR: " + path + " cannot be read: " + std::strerror(errno));
  }
  struct stat st {};
  if (type == DropFileType::None) {
    close(fd);
    return Failure(DropFileResult::Status::NotFound, DropFileNotFoundText(path));
  }
  // Asked of the open descriptor, so the file checked is the one read even if the path is replaced
  // meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Failure(DropFileResult::Status::Unreadable, "ERROR: " + path + " is not a regular file");
  }
  std::string bytes;
  char buf[4096];
  // A file over the limit is cut rather than refused; the parser sees just its beginning.
  while (bytes.size() < kLongestDropFile) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may change errno before the message is built.
      int e = errno;
      close(fd);
      return Failure(DropFileResult::Status::Unreadable, "ERROR: " + path + " cannot be read: " + std::strerror(e));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return ParseDropFile(path, type, bytes);
}

}  // namespace door
