/*
 * Carries the four settings from setup.dat to the configuration file. ReadSetupFile splits the
 * text into lines and fills the structure; ConfigLines lists the same fields in the same order for
 * WriteConfigFile.
 */
#include "setup/settings.h"

#include <chrono>
#include <thread>

#include "door/text.h"
#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"

namespace setup {

namespace {

constexpr std::string_view kSetupFile = "setup.dat";
constexpr std::string_view kConfigFile = "SLEUTHER.CFG";

// A game node reading the configuration holds it for a moment only; the
// sysop's edits are worth a short wait before giving up.
constexpr int kBusyRetries = 20;
// Twenty attempts with this pause after each give about two seconds in all.
constexpr auto kBusyPause = std::chrono::milliseconds(100);

}  // namespace

std::vector<std::string> SplitWholeLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Text ending in LF adds no empty last line, but an empty line in between is kept: "A\r\n\r\nB"
  // gives "A", "" and "B".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::size_t cut = end;
    if (cut > start && text[cut - 1] == '\r') --cut;
    lines.emplace_back(text.substr(start, cut - start));
    start = end + 1;
  }
  return lines;
}

gamefiles::Status ReadSetupFile(SetupSettings& settings) {
  gamefiles::LockedFile file;
  gamefiles::Status status =
      gamefiles::LockedFile::Open(kSetupFile, gamefiles::Sharing::SharedRead, false, file);
  if (!status.ok()) return status;
  std::string content;
  status = file.ReadAll(content);
  if (!status.ok()) return status;
  std::vector<std::string> lines = SplitWholeLines(content);
  // Lines beyond the fourth are ignored. The settings are filled in only after this check, so a
  // failure leaves them untouched.
  if (lines.size() < 4) {
    return gamefiles::Status::Failed(file.path(), "holds " + std::to_string(lines.size()) +
                                                      " of the four lines it needs");
  }
  settings.SysopFirstName = lines[0];
  settings.SysopLastName = lines[1];
  settings.ReservedLine = lines[2];
  settings.TimeLimitMinutes = lines[3];
  return gamefiles::Status::Ok();
}

std::string TimeLimitFromAnswer(std::string_view answer) {
  if (answer.empty()) return "60";
  double value = door::LeadingValue(answer);
  // Both bounds are exclusive: 10 and 90 pass, 9 and 91 become "60". An accepted answer is stored
  // as typed, not as the parsed number.
  if (value > 9 && value < 91) return std::string(answer);
  return "60";
}

std::vector<std::string> ConfigLines(const SetupSettings& settings) {
  return {settings.SysopFirstName, settings.SysopLastName, settings.ReservedLine,
          settings.TimeLimitMinutes};
}

gamefiles::Status WriteConfigFile(const SetupSettings& settings) {
  gamefiles::Status status;
  for (int attempt = 0; attempt < kBusyRetries; ++attempt) {
    status = gamefiles::WriteLines(kConfigFile, ConfigLines(settings));
    // Only a busy file is tried again; success and other failures return at once.
    if (!status.busy()) return status;
    std::this_thread::sleep_for(kBusyPause);
  }
  // Still busy after the last attempt, so the caller gets that status.
  return status;
}

}  // namespace setup
