// Input: the local keyboard and the caller merged into one stream of keys.
#include <string>

#include "door/door_state.h"
#include "door/terminal_codes.h"
#include "door/text.h"
#include "door/ticks.h"

namespace door {

namespace {
constexpr char kEnter = '\r';
constexpr char kEscape = '\x1b';
constexpr char kBackspace = '\b';
constexpr std::size_t kPromptPiece = 12;
constexpr char kSecretMask = '*';
constexpr int kMostBytesPerLook = 256;

}  // namespace

void Door::State::ReceiveLocal() {
  if (!console) return;
  console->Receive();
  if (!console->Gone()) return;
  // The sysop's terminal has closed. In local mode that ends the visit;
  // during a call, the call goes on without a local console.
  if (localMode) {
    EndFor("hang-up");
    ExitDoor();
  }
  console->Restore();
  console.reset();
}

bool Door::State::LocalKeyWaiting() { return console && console->HasKey() && !console->PeekKey().alt; }

// The caller's bytes are taken from the line only until a key is whole, so
// what waits unread stays in the line's bounded receive buffer; and only so
// many at one look, so a flood of sequences that are no keys cannot keep the
// door from its call watch.
bool Door::State::CallerKeyWaiting() {
  if (!line || localMode) return false;
  for (int taken = 0; callerKeys.empty() && taken < kMostBytesPerLook && line->CharWaiting(); ++taken) {
    int b = line->ReadChar();
    if (b < 0) break;
    callerDecoder.Feed(std::string(1, static_cast<char>(b)), callerKeys);
    if (callerDecoder.Holding()) callerHeldSinceMs = DoorMs();
  }
  if (callerKeys.empty() && callerDecoder.Holding() && EscapeDelayLeftMs() == 0)
    callerDecoder.EscapeDelayExpired(callerKeys);
  return !callerKeys.empty();
}

std::string Door::State::TakeCallerKey() {
  if (!CallerKeyWaiting()) return "";
  std::string key = std::move(callerKeys.front().text);
  callerKeys.pop_front();
  return key;
}

void Door::State::FlushCallerInput() {
  if (line && !localMode) line->FlushInput();
  callerDecoder.Clear();
  callerKeys.clear();
}

int Door::State::EscapeDelayLeftMs() {
  if (!callerDecoder.Holding()) return -1;
  int64_t passed = DoorMs() - callerHeldSinceMs;
  return passed >= kEscapeDelayMs ? 0 : static_cast<int>(kEscapeDelayMs - passed);
}

std::string Door::State::PollKey() {
  SysopPoll();
  if (LocalKeyWaiting()) return console->TakeKey().text;
  return TakeCallerKey();
}

bool Door::State::InputPending() {
  SysopPoll();
  return LocalKeyWaiting() || CallerKeyWaiting();
}

std::string Door::State::WaitKey() {
  CallCheck(0);
  for (;;) {
    AwaitInput();
    std::string key = PollKey();
    if (!key.empty()) return key;
  }
}

std::string Door::State::InputLine(std::string_view prompt, std::string_view field, int maxLength,
                                   bool secret) {
  CallCheck(0);
  if (!prompt.empty()) PrintText(prompt);
  std::string result;
  bool upper = maxLength < 0;
  long n = maxLength < 0 ? -static_cast<long>(maxLength) : maxLength;
  if (!field.empty()) {
    PrintText(std::string(field) + std::string(static_cast<std::size_t>(n), ' ') +
              codes::CursorBack(static_cast<int>(n)));
  }
  for (;;) {
    AwaitInput();
    std::string key = PollKey();
    if (key.size() != 1 || key[0] == '\0') continue;
    if (upper) UpperInPlace(key);
    char c = key[0];
    if (c == kEnter) {
      PrintText(std::string("\r\n") + (ansiMode > 0 ? codes::kBlackBackground : ""));
      return result;
    }
    if (c == kEscape) {
      SendBackspaces(static_cast<int>(result.size()));
      result.clear();
    } else if (c == kBackspace) {
      if (!result.empty()) {
        result.pop_back();
        SendBackspaces(1);
      }
    } else if (static_cast<long>(result.size()) < n) {
      PrintText(secret ? std::string(1, kSecretMask) : key);
      result += c;
    }
  }
}

std::string Door::State::AskKey(std::string_view prompt, std::string_view allowedKeys) {
  std::string allowed = Upper(allowedKeys);
  CallCheck(0);
  for (std::size_t i = 0; i < prompt.size(); i += kPromptPiece) PrintText(prompt.substr(i, kPromptPiece));
  if (allowed.empty()) return "";
  for (;;) {
    AwaitInput();
    if (!InputPending()) continue;
    std::string key = WaitKey();
    UpperInPlace(key);
    if (allowed.find(key) != std::string::npos) return key;
  }
}

}  // namespace door
