// Key decoder, for the local keyboard and for the caller: bytes in pieces,
// then the escape delay. Nothing stays held after the delay, every key is a
// character or an extended key, and the caller never has an ALT key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "door/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool caller = data[0] & 2;
  door::KeyDecoder decoder(caller ? door::Keyboard::Caller : door::Keyboard::Local);
  decoder.SetUtf8(data[0] & 1);
  std::size_t piece = 1 + data[0] / 4 % 7;
  std::deque<door::LocalKey> keys;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty()) {
    std::size_t n = rest.size() < piece ? rest.size() : piece;
    decoder.Feed(rest.substr(0, n), keys);
    rest.remove_prefix(n);
    // What is held while no delay has passed stays small.
    if (keys.size() > size + 1) std::abort();
  }
  decoder.EscapeDelayExpired(keys);
  if (decoder.Holding()) std::abort();
  for (const door::LocalKey& k : keys) {
    if (caller && k.alt) std::abort();
    if (k.alt ? !k.text.empty() : (k.text.size() != 1 && !(k.text.size() == 2 && k.text[0] == '\0')))
      std::abort();
    if (!k.alt && k.text == "\x7f") std::abort();  // DEL is always Backspace
  }
  return 0;
}
