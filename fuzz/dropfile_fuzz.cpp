// Drop-file reader: the first byte picks the layout, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/dropfile.h"
#include "door/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto type = static_cast<door::DropFileType>(1 + data[0] % 8);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  door::DropFileResult r = door::ParseDropFile("fuzz", type, bytes);
  if (r.ok()) {
    // What the door later does with the facts must hold for any file.
    int32_t minutes = door::ParseNumber(r.file.facts.minutes);
    if (minutes < 0 || minutes > 1440) std::abort();
    const std::string& name = r.file.facts.name;
    if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) std::abort();
    // The name reaches other callers' screens: never a control character.
    for (char c : name) {
      if (door::IsControlCharacter(c)) std::abort();
    }
    door::ProperName(name);
  } else if (r.message.empty()) {
    std::abort();
  }
  door::DetectDropFileType(bytes);
  return 0;
}
