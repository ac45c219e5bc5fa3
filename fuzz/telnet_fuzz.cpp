// Telnet filter: anything a client sends is split into data and answers;
// answers are whole three-byte negotiations.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  door::TelnetFilter filter;
  filter.Start();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string out, replies;
  filter.Decode(in, out, replies);
  if (out.size() > in.size() || replies.size() % 3 != 0) std::abort();
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    if (static_cast<unsigned char>(replies[i]) != 255) std::abort();
  }
  std::string encoded = door::TelnetFilter::Encode(out);
  std::string back, none;
  door::TelnetFilter again;
  again.Decode(encoded, back, none);
  if (back.size() > out.size()) std::abort();
  return 0;
}
