/*
 * Plays a visit over a pair of descriptors by answering whatever prompt has arrived since the last
 * key, until the door hangs up after Q. An early hang-up or 30 seconds without an end counts as
 * failure.
 */
#include "tests/support/scripted_caller.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "tests/support/game_fixture.h"

namespace sleuther_test {

namespace {

// One key; a socket whose door has gone answers an error, not SIGPIPE.
bool Type(int out, const char* key) {
  ssize_t sent = ::send(out, key, 1, MSG_NOSIGNAL);
  if (sent < 0 && errno == ENOTSOCK) sent = ::write(out, key, 1);
  return sent == 1;
}

}  // namespace

bool PlayToTheEnd(int in, int out, std::string& seen, const std::function<void()>& atMenu, bool stopAtMenu) {
  std::string since;
  bool quit = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    struct pollfd p = {in, POLLIN, 0};
    // Keys are typed only after 300 ms of silence, when a prompt has probably arrived whole.
    if (::poll(&p, 1, 300) > 0) {
      char chunk[4096];
      ssize_t got = ::read(in, chunk, sizeof chunk);
      if (got <= 0) return quit;  // the door hung up: the visit is over
      since.append(chunk, static_cast<std::size_t>(got));
      seen.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (since.empty() || quit) continue;
    const char* key = nullptr;
    if (since.find(kMenuPrompt) != std::string::npos) {
      if (stopAtMenu) return true;
      if (atMenu) atMenu();
      key = "Q";
      quit = true;
    } else if (const std::size_t yn = since.rfind("Y/N"), pause = since.rfind("ontinue");
               yn != std::string::npos && (pause == std::string::npos || yn > pause)) {
      // The later prompt wins: a "Y/N" after an answered pause gets N, one before a newer pause
      // gets C.
      key = "N";
    } else if (since.find("ontinue") != std::string::npos || since.find("Press C") != std::string::npos) {
      key = "C";
    }
    // Forgetting the answered text keeps an old prompt from being answered twice.
    if (key && Type(out, key)) since.clear();
  }
  return false;
}

}  // namespace sleuther_test
