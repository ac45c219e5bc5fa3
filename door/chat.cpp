// The sysop's chat (ALT-C): both sides type on one line in their own
// colours while the call's clock stands still.
#include <string>

#include "door/door_state.h"

namespace door {

namespace {
constexpr char kEnter = '\r';
constexpr char kEscape = '\x1b';
constexpr char kBackspace = '\b';
constexpr std::size_t kChatWidth = 80;
constexpr int kChatIdleWaitMs = 1000;

enum class Speaker { Nobody, Sysop, Caller };
}  // namespace

void Door::State::SysopChat() {
  // PauseClock.
  Setting(10) = static_cast<int16_t>(Remaining(NowSeconds()) / 60 + 1);
  Setting(9) = 0;
  Setting(16) = 1;
  PrintText(Message(1) + "\r\n");
  LocalWrite(Message(2));
  PrintText(Message(3) + "\r\n");
  FlushCallerInput();
  std::string chatLine;
  Speaker speaker = Speaker::Nobody;

  for (;;) {
    SysopPoll();
    std::string received = TakeCallerKey();
    std::string key;
    if (LocalKeyWaiting()) {
      key = console->TakeKey().text;
      if (speaker != Speaker::Sysop) {
        PrintText(Message(4));
        speaker = Speaker::Sysop;
      }
    } else if (!received.empty()) {
      key = received;
      if (speaker != Speaker::Caller) {
        PrintText(Message(5));
        speaker = Speaker::Caller;
      }
    } else {
      WaitForInput(kChatIdleWaitMs);
      continue;
    }
    if (key.size() != 1) continue;  // an extended key
    char c = key[0];
    if (c == kEnter) {
      chatLine.clear();
      PrintText("\r\n");
    } else if (c == kBackspace) {
      if (!chatLine.empty()) {
        chatLine.pop_back();
        SendBackspaces(1);
      }
    } else if (c == kEscape) {
      if (speaker == Speaker::Sysop) break;
    } else {
      chatLine += c;
      if (chatLine.size() < kChatWidth) {
        PrintText(key);
        continue;
      }
      // Word wrap: the word being typed moves to the next line.
      std::size_t blank = chatLine.find_last_of(' ', kChatWidth - 2);
      if (blank != std::string::npos) {
        int position = static_cast<int>(blank) + 1;  // counted from 1
        SendBackspaces(79 - position);
        PrintText("\r\n");
        chatLine = chatLine.substr(blank + 1);
        PrintText(chatLine);
      } else {
        chatLine.clear();
        PrintText("\r\n");
      }
    }
  }

  PrintText(Message(6) + "\r\n");
  BackFromSysop();
  Setting(15) = 1;
  Setting(16) = 0;
  // ResumeClock: exactly the saved minutes remain, however long the chat.
  timeLimit = Setting(10) * 60 - 1;
  clockStart = NowSeconds() - 1;
  CallCheck(0);
  Setting(9) = 1;
}

}  // namespace door
