// Display files (ShowFile) and paged text files (PageFile).
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "door/file_names.h"
#include "door/text.h"
#include "door/ticks.h"

namespace door {

namespace {
constexpr std::size_t kPiece = 12;
// Pieces between two looks at the caller's line during a display (32 kB):
// each look is a few system calls, which would cost more than the pieces,
// and the line's own buffers hold more than a block anyway.
constexpr std::size_t kPiecesPerLook = 2731;
// What one read of the file takes: two blocks.
constexpr std::size_t kPiecesPerRead = 2 * kPiecesPerLook;
constexpr int kDosEndOfFile = 26;  // Ctrl-Z ends a DOS text file

// One line of a text file, its line end (LF, one CR before it dropped) not
// part of it; false at the end of the file.
bool ReadTextLine(FILE* f, std::string& line) {
  line.clear();
  int c = std::fgetc(f);
  if (c == EOF || c == kDosEndOfFile) return false;
  while (c != EOF && c != '\n' && c != kDosEndOfFile) {
    line += static_cast<char>(c);
    c = std::fgetc(f);
  }
  if (c == kDosEndOfFile) std::ungetc(c, f);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The name of a directory entry that matches `path` without regard to case
// but is no regular file (a FIFO, a directory, a device); "" when none.
std::string IrregularEntry(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
      found = slash == std::string::npos ? std::string(e->d_name) : dir + "/" + e->d_name;
      break;
    }
    closedir(d);
  }
  return found;
}

}  // namespace

// Closes a display file on every way out, including a call that ends in
// the middle of the display.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using OpenFile = std::unique_ptr<FILE, FileCloser>;

namespace {

constexpr int kMaxLinks = 40;
constexpr const char* kForeignLink =
    "a symbolic link that is not the game directory owner's, or leads to a file that is not: not followed";

// A shown file reaches the caller's screen, so a symbolic link in its place
// is followed only when root or the directory's owner made every link on
// the way: anyone else who may write the directory could otherwise show
// the caller any file this process may read. The file it leads to must be
// the directory owner's or root's (checked once open).
bool LinksAreTrusted(const std::string& path, uid_t owner) {
  std::string at = path;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (st.st_uid != owner && st.st_uid != 0) return false;
    char target[4096];
    ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    std::string text(target, static_cast<std::size_t>(n));
    std::size_t slash = at.rfind('/');
    at = text[0] == '/' || slash == std::string::npos ? text : at.substr(0, slash + 1) + text;
  }
  return false;
}

uid_t OwnerOfDirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// Opens a display or help file without ever blocking: a FIFO or a device
// in its place is refused (`reason`) instead of holding the visit for ever.
// Never on descriptors 0 to 2, where the caller may be.
OpenFile OpenShownFile(const std::string& path, std::string& reason) {
  struct stat named {};
  const bool viaLink = lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
  const uid_t owner = viaLink ? OwnerOfDirectoryOf(path) : 0;
  if (viaLink && !LinksAreTrusted(path, owner)) {
    reason = kForeignLink;
    return nullptr;
  }
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (viaLink ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  if (fd <= 2) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = moved;
    if (fd < 0) {
      reason = std::strerror(errno);
      return nullptr;
    }
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    reason = "not a regular file";
    return nullptr;
  }
  // Root's files too: the sysop's link to a shipped screen is one, and the
  // process can read no more than its user may.
  if (viaLink && st.st_uid != owner && st.st_uid != 0) {
    close(fd);
    reason = kForeignLink;
    return nullptr;
  }
  OpenFile file(fdopen(fd, "rb"));
  if (!file) {
    reason = std::strerror(errno);
    close(fd);
  }
  return file;
}

}  // namespace

std::string Door::State::ShowFile(std::string_view baseName, std::string_view allowedKeys) {
  std::string base(baseName);
  std::string path = base + (ansiMode > 0 ? ".ANS" : ".ASC");
  // A file that is there but a FIFO or the like is not shown, and the
  // sysop learns why.
  auto reportIrregular = [&](const std::string& name) {
    std::string irregular = IrregularEntry(name);
    if (!irregular.empty()) ReportToSysop(irregular + ": not a regular file");
  };
  if (ansiMode > 0 && FindCaseBlind(path).empty()) {
    reportIrregular(path);
    path = base + ".ASC";
  }
  std::string found = FindCaseBlind(path);
  if (found.empty()) {
    reportIrregular(path);
    FileMissing();
    return "";
  }
  std::string allowed = Upper(allowedKeys);
  CallCheck(0);
  std::string reason;
  OpenFile file = OpenShownFile(found, reason);
  FILE* f = file.get();
  if (!f) {
    ReportToSysop(found + ": " + reason);
    FileMissing();
    return "";
  }
  auto allowedKey = [&]() -> std::string {
    std::string key = WaitKey();
    UpperInPlace(key);
    return allowed.find(key) != std::string::npos ? key : std::string();
  };
  // Sent in pieces of 12 bytes with a key check after each. A key can only
  // come in at a look at the line, and the line is looked at after the
  // first piece, after each piece that found a key, and once a block;
  // between two looks nothing can arrive, so those pieces go out as one
  // text, with one call check, one write and one look for the block.
  constexpr std::size_t kBlock = kPiece * kPiecesPerLook;
  std::vector<char> buffer(kPiece * kPiecesPerRead);
  std::size_t n;
  std::size_t sinceLook = 0;
  bool lookNext = true;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
    for (std::size_t at = 0; at < n;) {
      std::size_t length = lookNext ? std::min(kPiece, n - at) : std::min(n - at, kBlock - sinceLook);
      PrintText(std::string_view(buffer.data() + at, length));
      at += length;
      sinceLook += length;
      // A block cut by the end of a read goes on with the next read.
      if (!lookNext && sinceLook < kBlock && at == n) continue;
      sinceLook = 0;
      FlushLine();
      lookNext = InputPending();
      if (lookNext) {
        std::string key = allowedKey();
        if (!key.empty()) return key;
      }
    }
  }
  for (;;) {
    AwaitInput();
    if (InputPending()) {
      std::string key = allowedKey();
      if (!key.empty()) return key;
    }
  }
}

void Door::State::PageFile(std::string_view fileName) {
  CallCheck(0);
  std::string found = FindCaseBlind(std::string(fileName));
  if (found.empty()) {
    std::string irregular = IrregularEntry(std::string(fileName));
    if (!irregular.empty()) ReportToSysop(irregular + ": not a regular file");
    FileMissing();
    return;
  }
  PrintText(Message(10) + "\r\n");
  std::string reason;
  OpenFile file = OpenShownFile(found, reason);
  FILE* f = file.get();
  if (!f) {
    ReportToSysop(found + ": " + reason);
    FileMissing();
    return;
  }
  int counter = 2;
  bool stopped = false;
  std::string text;
  while (!stopped && ReadTextLine(f, text)) {
    ++counter;
    if (counter == Setting(6)) {
      counter = 1;
      std::string answer = AskKey(Message(20), Message(21) + Message(22) + "\r");
      if (answer != "\r") PrintText(answer);
      PrintText(Message(23));
      if (answer == Message(22)) return;
    }
    PrintText(text + "\r\n");
    if (InputPending()) {
      std::string key = WaitKey();
      UpperInPlace(key);
      if (key == Message(12)) {
        PagePause();
      } else if (key == Message(13)) {
        stopped = true;
      }
    }
  }
}

// Waits for a key or the longest pause; the caller's typing meanwhile is
// discarded, a local key stays for the display's next key check.
void Door::State::PagePause() {
  int32_t start = NowSeconds();
  FlushCallerInput();
  for (;;) {
    if (InputPending()) break;
    int32_t now = NowSeconds();
    int32_t passed = ClockSecondsSince(start, now);
    if (passed >= Setting(2)) break;
    WaitForInput(MsUntilClockSecond(DoorMs(), start + Setting(2)));
  }
  FlushCallerInput();
}

}  // namespace door
