// The caller's bytes into the door's input operations: the line editor
// (plain and masked, upper-casing included), key prompts and plain key
// waits, one after another as the input chooses, until the carrier goes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_line.h"
#include "tests/support/fake_clock.h"

namespace {

const char* const kAllowed[] = {"C", "YN", "yn", "SPN\r", "JSCLTQ", ""};

bool HasLowerCase(const std::string& s) {
  for (char c : s) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Byte 0: graphics and arrival; byte 1 on: the operations' choices and
  // what the caller types, from the same stream.
  door::CallerFacts facts;
  facts.graphics = data[0] & 1 ? "1" : "0";
  facts.port = "1";
  sleuther_test::FakeClock clock;
  clock.fastForwardWhenIdle = true;
  std::string_view typed(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    door::Door d(facts, fuzzing::FuzzDoorIo(typed, 1 + data[0] / 2 % 16, clock));
    for (;;) {
      std::string choice = d.WaitKey();
      unsigned char c = static_cast<unsigned char>(choice.empty() ? 0 : choice[0]);
      int length = static_cast<signed char>(c) / 2;  // -64 to 63
      switch (c % 5) {
        case 0:
        case 1: {
          std::string line = c % 5 == 0 ? d.InputLine("Prompt ", c & 8 ? "" : "\x1b[44m", length)
                                        : d.InputSecret("Secret ", "\x1b[44m", length);
          if (line.size() > static_cast<std::size_t>(length < 0 ? -length : length)) std::abort();
          if (length < 0 && HasLowerCase(line)) std::abort();
          break;
        }
        case 2: {
          std::string allowed = kAllowed[c / 5 % 6];
          std::string key = d.AskKey("Choose ", allowed);
          std::string upper = allowed;
          for (char& k : upper) k = static_cast<char>(k >= 'a' && k <= 'z' ? k - 32 : k);
          if (allowed.empty() ? !key.empty() : key.size() != 1 || upper.find(key) == std::string::npos) {
            std::abort();
          }
          break;
        }
        case 3:
          if (d.WaitKey().empty()) std::abort();
          break;
        default:
          while (d.InputPending()) d.PollKey();
          d.PrintLine("idle");
          break;
      }
    }
  } catch (const fuzzing::DoorEnded& end) {
    if (end.status != 0) std::abort();
  }
  return 0;
}
