// Telnet filter: anything a client sends is split into data and answers;
// answers are whole three-byte negotiations, at most one per option and
// side however many requests came.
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
  std::string out;
  // In two halves, as reads cut a dialogue anywhere.
  filter.Decode(in.substr(0, size / 2), out);
  filter.Decode(in.substr(size / 2), out);
  std::string replies = filter.TakeAnswers();
  if (out.size() > in.size() || replies.size() % 3 != 0 || replies.size() > 2 * 256 * 3) std::abort();
  if (filter.HasAnswers() || !filter.TakeAnswers().empty()) std::abort();
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    if (static_cast<unsigned char>(replies[i]) != 255) std::abort();
    unsigned char verb = static_cast<unsigned char>(replies[i + 1]);
    if (verb < 251) std::abort();
  }
  std::string encoded = door::TelnetFilter::Encode(out);
  std::string back;
  door::TelnetFilter again;
  again.Decode(encoded, back);
  if (back.size() > out.size() || again.HasAnswers()) std::abort();
  return 0;
}
