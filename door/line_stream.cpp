// The caller's line over descriptors. Shared descriptors (standard input and
// output belong to the BBS as well) are never switched to non-blocking mode:
// a pipe or terminal gets a private, non-blocking open file description
// through /proc/self/fd, a socket is read and written with MSG_DONTWAIT, and
// only when neither works is the shared descriptor used after a poll.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "door/clock.h"
#include "door/line.h"
#include "door/receive_buffer.h"
#include "door/telnet.h"
#include "door/terminal_modes.h"
#include "door/ticks.h"

namespace door {

namespace {

constexpr unsigned char kXon = 17, kXoff = 19;
// A send that makes no progress for this long (the caller's XOFF never
// lifted, an output nobody reads) counts as a lost line.
constexpr int64_t kSendStallMs = 120000;
// Output gathered before it is written regardless of the next flush.
constexpr std::size_t kGatherLimit = 4096;

enum class Access { Socket, Private, Direct, Shared };

struct Channel {
  int fd = -1;           // descriptor used for I/O
  bool privateFd = false;  // opened here, closed by Close
  Access access = Access::Shared;
};

Channel OpenChannel(int fd, int flags) {
  Channel c;
  c.fd = fd;
  struct stat st {};
  if (fstat(fd, &st) != 0) return c;
  if (S_ISSOCK(st.st_mode)) {
    c.access = Access::Socket;
    return c;
  }
  int fl = fcntl(fd, F_GETFL);
  if (S_ISREG(st.st_mode) || (fl >= 0 && (fl & O_NONBLOCK))) {
    c.access = Access::Direct;  // never blocks, or already non-blocking
    return c;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  int own = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0) {
    c.fd = own;
    c.privateFd = true;
    c.access = Access::Private;
  }
  return c;
}

bool SameTerminal(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_rdev == sb.st_rdev && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode);
}

class StreamLine : public Line {
 public:
  StreamLine(int inFd, int outFd, const LineOptions& options)
      : origIn_(inFd), origOut_(outFd), options_(options), clock_(&SystemClock()) {
    if (inFd == outFd) {
      in_ = OpenChannel(inFd, O_RDWR);
      out_ = in_;
      out_.privateFd = false;  // closed once, through in_
    } else {
      in_ = OpenChannel(inFd, O_RDONLY);
      out_ = OpenChannel(outFd, O_WRONLY);
    }
    if (options_.rawTerminal) {
      if (isatty(inFd)) rawIn_ = EnterRawMode(inFd, savedIn_);
      if (outFd != inFd && isatty(outFd) && !(rawIn_ && SameTerminal(inFd, outFd)))
        rawOut_ = EnterRawMode(outFd, savedOut_);
    }
    if (options_.telnet) WriteRaw(telnet_.Start());
  }
  ~StreamLine() override { Close(); }

  int InputFd() const override { return (inputEnded_ || closed_) ? -1 : in_.fd; }

  bool CharWaiting() override {
    Pull(false);
    return !rx_.Empty();
  }

  int ReadChar() override {
    if (rx_.Empty()) Pull(false);
    int b = rx_.Pop();
    AnswerFlowRequest();
    return b;
  }

  void Send(std::string_view bytes) override {
    if (outputBroken_ || closed_ || bytes.empty()) return;
    std::string encoded;
    if (options_.telnet) {
      encoded = TelnetFilter::Encode(bytes);
      bytes = encoded;
    }
    pendingOut_.append(bytes);
    if (pendingOut_.size() >= kGatherLimit) Flush();
  }

  void Flush() override {
    if (pendingOut_.empty()) return;
    std::string out;
    out.swap(pendingOut_);
    if (outputBroken_ || closed_) return;
    Pull(false);  // an XOFF the caller sent meanwhile holds this output
    Write(out, true);
  }

  bool CarrierLost() override {
    if (closed_) return true;
    Pull(false);
    if (!pendingOut_.empty() && (inputEnded_ || carrierDown_)) Flush();  // learn of a broken output too
    if (!carrierDown_ && options_.modemControl) {
      int bits = 0;
      if (ioctl(in_.fd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) carrierDown_ = true;
    }
    // What the caller typed before hanging up is still taken first.
    return (inputEnded_ || outputBroken_ || carrierDown_) && rx_.Empty();
  }

  void SetDtr(bool on) override {
    if (closed_) return;
    if (!on) Flush();  // what was sent before the hang-up still goes out
    if (options_.modemControl) {
      int bits = TIOCM_DTR;
      ioctl(in_.fd, on ? TIOCMBIS : TIOCMBIC, &bits);
    } else if (!on && out_.access == Access::Socket) {
      shutdown(out_.fd, SHUT_RDWR);  // a socket caller is hung up by ending the connection
    }
  }

  void FlushInput() override {
    rx_.Clear();
    // What the kernel still holds was received too.
    for (int i = 0; i < 64 && Pull(true) > 0; ++i) rx_.Clear();
    rx_.Clear();
    AnswerFlowRequest();
  }

  void Close() override {
    if (closed_) return;
    Flush();
    closed_ = true;
    if (rawIn_) RestoreMode(origIn_, savedIn_);
    if (rawOut_) RestoreMode(origOut_, savedOut_);
    rawIn_ = rawOut_ = false;
    if (in_.privateFd) close(in_.fd);
    if (out_.privateFd) close(out_.fd);
    if (options_.ownsFds) {
      close(origIn_);
      if (origOut_ != origIn_) close(origOut_);
    }
  }

  void SetClock(Clock& clock) override { clock_ = &clock; }

 private:
  ssize_t ReadSome(char* buf, std::size_t n) {
    switch (in_.access) {
      case Access::Socket:
        return recv(in_.fd, buf, n, MSG_DONTWAIT);
      case Access::Private:
      case Access::Direct:
        return read(in_.fd, buf, n);
      case Access::Shared: {
        struct pollfd p {in_.fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) {
          errno = EAGAIN;
          return -1;
        }
        return read(in_.fd, buf, n);
      }
    }
    return -1;
  }

  ssize_t WriteSome(const char* buf, std::size_t n) {
    switch (out_.access) {
      case Access::Socket:
        return send(out_.fd, buf, n, MSG_DONTWAIT | MSG_NOSIGNAL);
      case Access::Private:
      case Access::Direct:
        return write(out_.fd, buf, n);
      case Access::Shared: {
        struct pollfd p {out_.fd, POLLOUT, 0};
        if (::poll(&p, 1, 0) <= 0) {
          errno = EAGAIN;
          return -1;
        }
        return write(out_.fd, buf, n < 512 ? n : 512);
      }
    }
    return -1;
  }

  // Moves what has arrived into the receive buffer; returns the bytes read.
  // With `evenWhenFull`, a full buffer still reads (dropping data) so that
  // an XON behind the flood is seen.
  ssize_t Pull(bool evenWhenFull) {
    if (inputEnded_ || closed_) return 0;
    ssize_t total = 0;
    for (int round = 0; round < 8; ++round) {
      std::size_t room = rx_.Space();
      if (room == 0 && !evenWhenFull) break;
      char buf[512];
      std::size_t want = room == 0 ? 64 : (room < sizeof buf ? room : sizeof buf);
      ssize_t n = ReadSome(buf, want);
      if (n > 0) {
        total += n;
        Take(std::string_view(buf, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) < want) break;
        continue;
      }
      if (n == 0) {
        inputEnded_ = true;  // end of input: the caller has gone
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        inputEnded_ = true;  // EIO from a hung-up terminal, a reset connection
      }
      break;
    }
    return total;
  }

  void Take(std::string_view raw) {
    std::string data, replies;
    if (options_.telnet) {
      telnet_.Decode(raw, data, replies);
      if (!replies.empty()) WriteRaw(replies);
      raw = data;
    }
    for (char ch : raw) {
      unsigned char b = static_cast<unsigned char>(ch);
      if (b == kXoff) {
        held_ = true;
      } else if (b == kXon) {
        held_ = false;
      } else {
        rx_.Push(b);
      }
    }
    AnswerFlowRequest();
  }

  void AnswerFlowRequest() {
    switch (rx_.TakeFlowRequest()) {
      case ReceiveBuffer::FlowRequest::SendXoff:
        WriteRaw(std::string(1, static_cast<char>(kXoff)));
        break;
      case ReceiveBuffer::FlowRequest::SendXon:
        WriteRaw(std::string(1, static_cast<char>(kXon)));
        break;
      case ReceiveBuffer::FlowRequest::None:
        break;
    }
  }

  // Flow-control bytes and telnet answers go out even while the caller holds
  // the output with XOFF.
  void WriteRaw(std::string_view bytes) { Write(bytes, false); }

  void Write(std::string_view bytes, bool honourXoff) {
    if (writing_ && !honourXoff) {
      pendingRaw_.append(bytes);  // an answer found while a send waits
      return;
    }
    writing_ = true;
    std::size_t pos = 0;
    int64_t lastProgress = NowMs();
    while (pos < bytes.size() && !outputBroken_ && !closed_) {
      if (!pendingRaw_.empty()) {
        std::string raw;
        raw.swap(pendingRaw_);
        writing_ = false;
        Write(raw, false);
        writing_ = true;
      }
      if (honourXoff && held_) {
        if (!WaitFor(POLLIN, lastProgress)) break;
        Pull(true);
        continue;
      }
      ssize_t n = WriteSome(bytes.data() + pos, bytes.size() - pos);
      if (n > 0) {
        pos += static_cast<std::size_t>(n);
        lastProgress = NowMs();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitFor(POLLOUT, lastProgress)) break;
        Pull(false);
        continue;
      }
      outputBroken_ = true;  // EPIPE, EIO, a reset: the output can no longer be written
    }
    writing_ = false;
    if (!pendingRaw_.empty() && !outputBroken_ && !closed_) {
      std::string raw;
      raw.swap(pendingRaw_);
      Write(raw, false);
    }
  }

  // Waits a little for the line; false once the send has stalled too long.
  bool WaitFor(short events, int64_t lastProgress) {
    int64_t stalled = (NowMs() - lastProgress + kMsPerDay) % kMsPerDay;
    if (stalled > kSendStallMs) {
      outputBroken_ = true;
      return false;
    }
    struct pollfd fds[2];
    std::size_t count = 0;
    if (events & POLLOUT) fds[count++] = {out_.fd, POLLOUT, 0};
    if (!inputEnded_) fds[count++] = {in_.fd, POLLIN, 0};
    clock_->Poll(fds, count, 1000);
    if (options_.modemControl) CarrierLost();
    // Nobody is left to lift an XOFF once the caller has gone.
    if (inputEnded_ || carrierDown_) held_ = false;
    return !outputBroken_ && !carrierDown_;
  }

  int64_t NowMs() { return MsSinceMidnight(clock_->Now()); }

  int origIn_, origOut_;
  Channel in_, out_;
  LineOptions options_;
  Clock* clock_;
  ReceiveBuffer rx_;
  TelnetFilter telnet_;
  struct termios savedIn_ {}, savedOut_ {};
  bool rawIn_ = false, rawOut_ = false;
  bool inputEnded_ = false, outputBroken_ = false, carrierDown_ = false;
  bool closed_ = false, held_ = false;
  bool writing_ = false;
  std::string pendingRaw_;
  std::string pendingOut_;
};

}  // namespace

std::unique_ptr<Line> MakeStreamLine(int inFd, int outFd, const LineOptions& options) {
  return std::make_unique<StreamLine>(inFd, outFd, options);
}

}  // namespace door
