#include "gamefiles/line_file.h"

#include "gamefiles/locked_file.h"

namespace gamefiles {

namespace {

// Position just past the line end that starts at `at` (LF, or CR LF).
bool AtLineEnd(std::string_view text, std::size_t at, std::size_t& next) {
  if (at < text.size() && text[at] == '\n') {
    next = at + 1;
    return true;
  }
  if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') {
    next = at + 2;
    return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitItems(std::string_view text) {
  std::vector<std::string> items;
  std::size_t p = 0;
  std::size_t next = 0;
  while (p < text.size()) {
    while (p < text.size() && text[p] == ' ') ++p;
    if (p < text.size() && text[p] == '"') {
      std::size_t close = text.find('"', p + 1);
      if (close == std::string_view::npos) {
        // No closing quote: the item is the rest of its line.
        std::size_t end = p + 1;
        while (end < text.size() && !AtLineEnd(text, end, next)) ++end;
        items.emplace_back(text.substr(p + 1, end - p - 1));
        p = end < text.size() ? next : end;
        continue;
      }
      items.emplace_back(text.substr(p + 1, close - p - 1));
      p = close + 1;
      while (p < text.size() && text[p] != ',' && !AtLineEnd(text, p, next)) ++p;
      if (p < text.size() && text[p] == ',' && p + 1 == text.size()) items.emplace_back();
      if (p < text.size()) p = text[p] == ',' ? p + 1 : next;
      continue;
    }
    std::size_t end = p;
    while (end < text.size() && text[end] != ',' && !AtLineEnd(text, end, next)) ++end;
    items.emplace_back(text.substr(p, end - p));
    if (end >= text.size()) break;
    p = text[end] == ',' ? end + 1 : next;
    // A comma always has an item after it, even at the very end.
    if (text[end] == ',' && p == text.size()) items.emplace_back();
  }
  return items;
}

Status ReadAllItems(std::string_view name, std::vector<std::string>& items) {
  items.clear();
  LockedFile file;
  Status status = LockedFile::Open(name, Sharing::SharedRead, false, file);
  if (!status.ok()) return status;
  std::string content;
  status = file.ReadAll(content);
  if (!status.ok()) return status;
  items = SplitItems(content);
  return Status::Ok();
}

Status ReadItems(std::string_view name, std::size_t count, std::vector<std::string>& items) {
  Status status = ReadAllItems(name, items);
  if (!status.ok()) return status;
  if (items.size() < count) {
    std::string path = ResolveName(name);
    items.clear();
    return Status::Failed(path, "read past the end of the file");
  }
  items.resize(count);
  return Status::Ok();
}

Status WriteLines(std::string_view name, const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& line : lines) {
    content += line;
    content += "\r\n";
  }
  LockedFile file;
  Status status = LockedFile::Open(name, Sharing::Exclusive, true, file);
  if (!status.ok()) return status;
  return file.Replace(content);
}

Status AppendLine(std::string_view name, std::string_view line) {
  LockedFile file;
  Status status = LockedFile::Open(name, Sharing::Exclusive, true, file);
  if (!status.ok()) return status;
  std::string content;
  status = file.ReadAll(content);
  if (!status.ok()) return status;
  // A last line without its line end would run into the new one.
  if (!content.empty() && content.back() != '\n') content += "\r\n";
  content += line;
  content += "\r\n";
  // Rewritten whole rather than appended, so a crash never leaves half a line.
  return file.Replace(content);
}

}  // namespace gamefiles
