// The caller's line with telnet: whole client dialogues (negotiations,
// subnegotiations, SYNCH, floods of requests, typed UTF-8) arrive while the
// door sends screens, with the client reading as it goes or never at all.
// Whatever it sends, the line must never tear a command or a doubled 255,
// never put XON or XOFF inside a UTF-8 character, lose nothing of a screen
// the client reads, and give up on a client that never reads. Memory and
// stack stay within the fuzzer's limits.
//
// The first byte chooses: bit 0 --utf8, bit 1 the client never reads (its
// side full from the start), bits 2 to 7 how many bytes arrive per wait;
// the second the size of the door's send buffer, which decides where
// writes are cut.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "door/cp437.h"
#include "door/line.h"
#include "tests/support/fake_clock.h"

namespace {

// Time moves only when the line waits; before each wait the client acts.
class ClientClock : public door::Clock {
 public:
  explicit ClientClock(std::function<void()> client) : client_(std::move(client)) {}
  door::LocalTime Now() override { return clock_.Now(); }
  int Poll(struct pollfd* fds, std::size_t count, int timeoutMs) override {
    client_();
    int ready = count > 0 ? ::poll(fds, count, 0) : 0;
    clock_.AdvanceMs(ready > 0 ? 10 : (timeoutMs < 0 ? 1000 : timeoutMs));
    return ready;
  }

 private:
  sleuther_test::FakeClock clock_;
  std::function<void()> client_;
};

// The client's view of the door's bytes: the data, or false when a 255
// starts anything but a doubled 255 or a whole negotiation.
bool ParseAsClient(const std::string& stream, std::string& data) {
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (static_cast<unsigned char>(stream[i]) != 255) {
      data += stream[i];
      continue;
    }
    if (i + 1 >= stream.size()) return false;
    unsigned char verb = static_cast<unsigned char>(stream[i + 1]);
    if (verb == 255) {
      data += stream[i];
      ++i;
    } else if (verb >= 251 && verb <= 254 && i + 2 < stream.size()) {
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Flow bytes out of the data; false when one stands inside a character.
bool SplitFlow(const std::string& data, bool utf8, std::string& text) {
  int need = 0;
  for (char ch : data) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b == 0x11 || b == 0x13) {
      if (utf8 && need > 0) return false;
      continue;
    }
    if (utf8) {
      if (b >= 0xC0) {
        need = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      } else if (b >= 0x80) {
        --need;
      }
    }
    text += ch;
  }
  return true;
}

std::string ReadWaiting(int fd, std::size_t most = SIZE_MAX) {
  std::string got;
  char buf[4096];
  while (got.size() < most) {
    std::size_t want = most - got.size() < sizeof buf ? most - got.size() : sizeof buf;
    ssize_t n = recv(fd, buf, want, MSG_DONTWAIT);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool utf8 = data[0] & 1;
  const bool neverReads = data[0] & 2;
  const std::size_t perWait = 1 + data[0] / 4;
  int sendBuffer = 2304 + 37 * data[1];
  std::string_view dialogue(reinterpret_cast<const char*>(data + 2), size - 2);

  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
  setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  std::string seen;  // everything the client receives
  if (neverReads) {
    std::string junk(4096, '.');
    while (send(sv[1], junk.data(), junk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) seen += junk;
  }
  auto client = [&] {
    std::size_t n = dialogue.size() < perWait ? dialogue.size() : perWait;
    if (n > 0) {
      ssize_t sent = send(sv[0], dialogue.data(), n, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent > 0) dialogue.remove_prefix(static_cast<std::size_t>(sent));
    }
    if (!neverReads) seen += ReadWaiting(sv[0], 64 * perWait);  // a slow reader: writes are cut
  };
  ClientClock clock(client);
  door::LineOptions options;
  options.telnet = true;
  options.utf8 = utf8;
  options.ownsFds = true;
  auto line = door::MakeStreamLine(sv[1], sv[1], options);
  line->SetClock(clock);

  // Screens of frames, 255s and accented letters; keys are taken every
  // other round, so the receive buffer fills now and then.
  std::string screen;
  for (int row = 0; row < 40; ++row) screen += "\x1b[1;36m\xc9\xcd\xcd\xbb \xff\xff caf\x82 \xb0\xb1\xb2\r\n";
  std::string sent;
  for (int round = 0; round < 24 && (!dialogue.empty() || round < 4); ++round) {
    client();
    if (round % 2 == 1) {
      while (line->CharWaiting()) line->ReadChar();
    } else {
      line->CharWaiting();
    }
    for (int i = 0; i <= round % 3; ++i) {
      // Blanks of a changing length in front, so that writes are cut at
      // every place of the screen's rows.
      std::string text = std::string(static_cast<std::size_t>(round * 3 + i), ' ') + screen;
      line->Send(text);
      sent += text;
    }
    if (round % 2 == 1) line->Flush();
    line->CarrierLost();
  }
  line->Flush();
  while (line->CharWaiting()) line->ReadChar();  // typed keys are taken before the carrier counts
  bool lost = line->CarrierLost();
  line->Close();
  seen += ReadWaiting(sv[0]);
  close(sv[0]);

  std::string lineData, text;
  if (!ParseAsClient(seen, lineData)) std::abort();
  if (!SplitFlow(lineData, utf8, text)) std::abort();
  std::string expected;
  if (utf8) {
    door::AppendCp437AsUtf8(expected, sent);
  } else {
    expected = sent;
  }
  if (neverReads) {
    if (!lost) std::abort();  // a client that never reads is given up on
    // What went out before the line was given up on is the screens' start.
    std::size_t start = text.find_first_not_of('.');
    std::string out = start == std::string::npos ? "" : text.substr(start);
    if (out != expected.substr(0, out.size())) std::abort();
    return 0;
  }
  // A client that reads loses nothing, unless it held the output with XOFF
  // for good and was given up on.
  if (!lost && text != expected) std::abort();
  return 0;
}
