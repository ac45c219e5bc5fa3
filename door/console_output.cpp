/*
 * Queues bytes for a terminal and hands over only what it takes at once. The constructor chooses a
 * way of writing to suit the descriptor, WriteSome applies it, and Pump advances sent_ through
 * pending_ until the terminal is full or the queue empty. A lasting error sets broken_, after
 * which nothing more is queued or written. Settle alone may wait, up to its deadline.
 */
#include "door/console_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace door {

namespace {

// A write to a shared blocking descriptor after poll said it has room:
// small enough to fit in the room a terminal reports.
constexpr std::size_t kSharedPiece = 256;

long long MonotonicMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

ConsoleOutput::ConsoleOutput(int fd) : fd_(fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    access_ = Access::Socket;
    return;
  }
  int flags = fcntl(fd, F_GETFL);
  if (S_ISREG(st.st_mode) || (flags >= 0 && (flags & O_NONBLOCK))) {
    access_ = Access::Direct;  // never blocks, or already non-blocking
    return;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  // A duplicate would share its status flags with the original, hence a fresh open. If it fails,
  // access_ stays Shared.
  int own = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0) {
    fd_ = own;
    private_ = true;
    access_ = Access::Private;
  }
}

ConsoleOutput::~ConsoleOutput() {
  if (private_) close(fd_);
}

long ConsoleOutput::WriteSome(const char* bytes, std::size_t n) {
  switch (access_) {
    case Access::Socket:
      return send(fd_, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    case Access::Private:
    case Access::Direct:
      return write(fd_, bytes, n);
    case Access::Shared:
      if (!Writable()) {
        // Reported as a full non-blocking descriptor would, so Pump keeps the bytes and stops.
        errno = EAGAIN;
        return -1;
      }
      return write(fd_, bytes, n < kSharedPiece ? n : kSharedPiece);
  }
  return -1;
}

void ConsoleOutput::Pump() {
  while (!broken_ && Pending()) {
    long n = WriteSome(pending_.data() + sent_, pending_.size() - sent_);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      broken_ = true;
    }
  }
  if (broken_ || !Pending()) {
    pending_.clear();
    sent_ = 0;
  } else if (sent_ >= pending_.size() / 2) {
    // Sent bytes are cut off only once they fill half the string: of 1000 bytes, 400 sent stay,
    // 500 are erased. This saves moving the rest after each small write.
    pending_.erase(0, sent_);
    sent_ = 0;
  }
}

bool ConsoleOutput::Write(std::string_view bytes) {
  // True although the bytes are discarded: false would ask for a redraw that a broken descriptor
  // cannot take.
  if (broken_) return true;
  if (PendingBytes() + bytes.size() > kMostPending) {
    Pump();
    if (PendingBytes() + bytes.size() > kMostPending) {
      pending_.clear();
      sent_ = 0;
      return false;
    }
  }
  pending_.append(bytes);
  Pump();
  return true;
}

bool ConsoleOutput::Writable() const {
  struct pollfd p {fd_, POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

void ConsoleOutput::Settle(int ms) {
  long long until = MonotonicMs() + ms;
  for (;;) {
    Pump();
    // Worked out anew each turn, since poll may return early.
    long long left = until - MonotonicMs();
    if (broken_ || !Pending() || left <= 0) break;
    struct pollfd p {fd_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  pending_.clear();
  sent_ = 0;
}

}  // namespace door
