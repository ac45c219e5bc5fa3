// Local key decoder: bytes in pieces, then the escape delay.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "door/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  door::KeyDecoder decoder;
  decoder.SetUtf8(data[0] & 1);
  std::size_t piece = 1 + data[0] / 2 % 7;
  std::deque<door::LocalKey> keys;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty()) {
    std::size_t n = rest.size() < piece ? rest.size() : piece;
    decoder.Feed(rest.substr(0, n), keys);
    rest.remove_prefix(n);
  }
  decoder.EscapeDelayExpired(keys);
  if (decoder.Holding()) std::abort();
  for (const door::LocalKey& k : keys) {
    if (k.alt ? !k.text.empty() : (k.text.size() != 1 && !(k.text.size() == 2 && k.text[0] == '\0')))
      std::abort();
  }
  return 0;
}
