// The caller's line over descriptors. Shared descriptors (standard input and
// output belong to the BBS as well) are never switched to non-blocking mode:
// a pipe or terminal gets a private, non-blocking open file description
// through /proc/self/fd, a socket is read and written with MSG_DONTWAIT, and
// only when neither works is the shared descriptor used after a poll.
//
// Everything the line sends goes through one send loop (Pump) that never
// calls itself: control bytes (XON and XOFF for the receive buffer, telnet
// answers) go ahead of the door's data but never inside a doubled 255 or a
// UTF-8 character, data waits while the caller's XOFF holds it, and looking
// at the input meanwhile only records what arrived. Control bytes are
// bounded (one flow byte, one telnet answer per option and side), so a
// caller who sends without reading cannot make the door grow; the line
// counts as lost once it has taken no byte for kSendStallMs while output was
// waiting, however much the caller sends meanwhile.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "door/clock.h"
#include "door/cp437.h"
#include "door/line.h"
#include "door/receive_buffer.h"
#include "door/rlogin.h"
#include "door/telnet.h"
#include "door/terminal_modes.h"
#include "door/ticks.h"

namespace door {

namespace {

constexpr unsigned char kXon = 17, kXoff = 19;
// A send that makes no progress for this long (the caller's XOFF never
// lifted, an output nobody reads) counts as a lost line.
constexpr int64_t kSendStallMs = 120000;
// Output gathered before it is written regardless of the next flush (the
// door's list block is as big, so a block goes out in one write).
constexpr std::size_t kGatherLimit = 4096;
// A wait for the line looks at the carrier and the stall this often.
constexpr int kWaitSliceMs = 1000;
// While the caller's XOFF holds the output and the receive buffer is full,
// the input is read this often (to find the XON behind what fills it), not
// as fast as it comes.
constexpr int kHeldFullSliceMs = 100;
constexpr std::size_t kReadChunk = 512;
// What a read past a full receive buffer takes at a time.
constexpr std::size_t kReadPastFull = 64;
constexpr int kReadRounds = 8;
// A flood costs little: the caller's bytes are taken as fast as they come
// up to kFloodBurstBytes, then at kFloodBytesPerSecond, reading again once
// kFloodResumeBytes may be taken. No typist, paste or telnet negotiation
// comes near; a flood (of bytes the door only discards, or of keys) waits
// in the kernel and pushes back on the sender, and the stall rules and the
// time limit end it as before.
constexpr int64_t kFloodBurstBytes = 64 * 1024;
constexpr int64_t kFloodBytesPerSecond = 16 * 1024;
constexpr int64_t kFloodResumeBytes = 4 * 1024;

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
    if (options_.telnet) {
      // A client's SYNCH sends its data mark as urgent data; taken in line,
      // it ends an IAC DM like any other command instead of leaving the IAC
      // to swallow the caller's next byte.
      if (in_.access == Access::Socket) {
        int on = 1;
        setsockopt(in_.fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
      }
      control_ = telnet_.Start();
      WriteWhatCan(false);
    }
  }
  ~StreamLine() override { Close(); }

  int InputFd() const override { return (inputEnded_ || closed_) ? -1 : in_.fd; }

  bool CharWaiting() override {
    Look();
    return !rx_.Empty();
  }

  int ReadChar() override {
    if (rx_.Empty()) Pull(false);
    int b = rx_.Pop();
    AnswerFlowRequest();
    WriteWhatCan(false);
    return b;
  }

  void Send(std::string_view bytes) override {
    if (outputBroken_ || carrierDown_ || closed_ || bytes.empty()) return;
    if (bytes.size() >= kGatherLimit && !options_.utf8 && !options_.telnet && !DataWaiting() && !pumping_)
      bytes = WriteDirect(bytes);
    if (bytes.empty()) return;
    std::string converted;
    if (options_.utf8) {
      AppendCp437AsUtf8(converted, bytes);
      bytes = converted;
    }
    if (options_.telnet) {
      data_ += TelnetFilter::Encode(bytes);
    } else {
      data_.append(bytes);
    }
    if (data_.size() - dataPos_ >= kGatherLimit) Flush();
  }

  void Flush() override {
    if (pumping_ || outputBroken_ || carrierDown_ || closed_) return;
    if (!DataWaiting()) {
      WriteWhatCan(false);
      return;
    }
    Pull(false);  // an XOFF the caller sent meanwhile holds this output
    Pump();
  }

  bool CarrierLost() override {
    if (closed_) return true;
    Look();
    if (DataWaiting() && (inputEnded_ || carrierDown_)) Flush();  // learn of a broken output too
    CheckCarrierDetect();
    if (StalledTooLong()) Broken();
    // What the caller typed before hanging up is still taken first.
    return (inputEnded_ || outputBroken_ || carrierDown_) && rx_.Empty();
  }

  bool OutputGone() override {
    if (closed_) return true;
    CheckCarrierDetect();
    if (StalledTooLong()) Broken();
    return outputBroken_ || carrierDown_;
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
    utf8In_.Reset();
    // What the kernel still holds was received too.
    for (int i = 0; i < 64 && Pull(true) > 0; ++i) rx_.Clear();
    rx_.Clear();
    AnswerFlowRequest();
    WriteWhatCan(false);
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

  void SetClock(Clock& clock) override {
    clock_ = &clock;
    if (stalled_) stalledSince_ = NowMs();  // times of two clocks do not compare
    paceSinceMs_ = -1;
  }

  int InputPausedMs() override {
    RefillPace();
    if (!pacePaused_) return 0;
    int64_t ms = (kFloodResumeBytes * 1000 - paceMilliBytes_ + kFloodBytesPerSecond - 1) / kFloodBytesPerSecond;
    return ms < 1 ? 1 : static_cast<int>(ms);
  }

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

  // A big send with nothing gathered before it (a display file's block)
  // goes out from the door's own bytes as far as the line takes them now,
  // after a look for the caller's XOFF; only the rest is copied to wait.
  std::string_view WriteDirect(std::string_view bytes) {
    Look();
    if (held_ || ControlWaiting()) return bytes;
    while (!bytes.empty() && !outputBroken_) {
      ssize_t n = WriteOnce(bytes.data(), bytes.size());
      if (n < 0) break;
      bool whole = static_cast<std::size_t>(n) == bytes.size();
      bytes.remove_prefix(static_cast<std::size_t>(n));
      if (n > 0 && !whole) {  // the line is full for now (see WriteWhatCan)
        MarkStalled();
        break;
      }
    }
    return outputBroken_ ? std::string_view() : bytes;
  }

  // A look at the line outside a send: takes what has arrived and sends
  // the control bytes that can go now.
  void Look() {
    Pull(false);
    WriteWhatCan(false);
  }

  // Moves what has arrived into the receive buffer; returns the bytes read.
  // A full buffer stops reading, so a flood waits in the kernel and pushes
  // back on the caller; with `evenWhenFull` a full buffer still reads
  // (dropping data) so that an XON behind the flood is seen. The filters
  // never make more bytes than they are given, so what is read fits.
  ssize_t Pull(bool evenWhenFull) {
    if (inputEnded_ || closed_) return 0;
    ssize_t total = 0;
    if (InputPausedMs() > 0) return 0;
    for (int round = 0; round < kReadRounds; ++round) {
      std::size_t room = rx_.Space();
      if (room == 0 && !evenWhenFull) break;
      char buf[kReadChunk];
      std::size_t want = room == 0 ? kReadPastFull : std::min(room, sizeof buf);
      int64_t allowed = paceMilliBytes_ / 1000;
      if (allowed <= 0) {
        pacePaused_ = true;
        break;
      }
      want = std::min(want, static_cast<std::size_t>(allowed));
      ssize_t n = ReadSome(buf, want);
      if (n > 0) {
        paceMilliBytes_ -= n * 1000;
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
    std::string afterTelnet, afterUtf8;
    if (options_.telnet) {
      telnet_.Decode(raw, afterTelnet);
      raw = afterTelnet;
    }
    std::string afterRlogin;
    if (options_.rlogin) {
      rlogin_.Decode(raw, afterRlogin);
      raw = afterRlogin;
    }
    if (options_.utf8) {
      utf8In_.Decode(raw, afterUtf8);
      raw = afterUtf8;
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

  // The latest of the receive buffer's requests is the one that counts.
  void AnswerFlowRequest() {
    switch (rx_.TakeFlowRequest()) {
      case ReceiveBuffer::FlowRequest::SendXoff:
        flowByte_ = kXoff;
        break;
      case ReceiveBuffer::FlowRequest::SendXon:
        flowByte_ = kXon;
        break;
      case ReceiveBuffer::FlowRequest::None:
        break;
    }
  }

  bool DataWaiting() const { return dataPos_ < data_.size(); }
  bool ControlWaiting() const {
    return controlPos_ < control_.size() || flowByte_ != 0 || (options_.telnet && telnet_.HasAnswers());
  }

  // Whether the next data byte may follow a control byte: not the second
  // half of a doubled 255, not a UTF-8 continuation byte.
  bool AtUnitBoundary() const {
    if (!DataWaiting()) return true;
    if (oddIac_) return false;
    return !(options_.utf8 && IsContinuation(data_[dataPos_]));
  }
  std::size_t UnitEnd() const {
    std::size_t end = dataPos_;
    if (oddIac_) ++end;
    if (options_.utf8) {
      while (end < data_.size() && IsContinuation(data_[end])) ++end;
    }
    return end;
  }
  static bool IsContinuation(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

  // Sends without waiting whatever may go now: the rest of a started unit,
  // then the control bytes, then (with `withData`, unless the caller has
  // said XOFF) the data. Returns when the line takes no more.
  void WriteWhatCan(bool withData) {
    while (!outputBroken_ && !closed_) {
      bool progress = false;
      if (!AtUnitBoundary()) {
        progress = WriteData(UnitEnd());
      } else {
        if (controlPos_ == control_.size()) TakeControl();
        if (controlPos_ < control_.size()) {
          progress = WriteControl();
        } else if (withData && !held_ && DataWaiting()) {
          progress = WriteData(data_.size());
          // A short write means the line is full for now: the next write
          // waits for room instead of being refused at once. The line's
          // last byte was taken now, so the stall counts from here.
          if (progress && DataWaiting()) {
            MarkStalled();
            return;
          }
        } else {
          return;
        }
      }
      if (!progress) return;
    }
  }

  // Control bytes are taken only once the last of them have gone, so what
  // waits is bounded by one flow byte and the telnet answers.
  void TakeControl() {
    control_.clear();
    controlPos_ = 0;
    if (flowByte_ != 0) {
      control_ += static_cast<char>(flowByte_);
      flowByte_ = 0;
    }
    if (options_.telnet && telnet_.HasAnswers()) control_ += telnet_.TakeAnswers();
  }

  bool WriteControl() {
    ssize_t n = WriteOnce(control_.data() + controlPos_, control_.size() - controlPos_);
    if (n <= 0) return n == 0;
    controlPos_ += static_cast<std::size_t>(n);
    if (controlPos_ == control_.size()) {
      control_.clear();
      controlPos_ = 0;
    }
    return true;
  }

  bool WriteData(std::size_t end) {
    ssize_t n = WriteOnce(data_.data() + dataPos_, end - dataPos_);
    if (n <= 0) return n == 0;
    if (options_.telnet) {
      for (std::size_t i = dataPos_; i < dataPos_ + static_cast<std::size_t>(n); ++i)
        oddIac_ = static_cast<unsigned char>(data_[i]) == 255 && !oddIac_;
    }
    dataPos_ += static_cast<std::size_t>(n);
    if (dataPos_ == data_.size()) {
      data_.clear();
      dataPos_ = 0;
    }
    return true;
  }

  // One write: the bytes taken (and the stall's clock restarted), 0 after
  // EINTR, -1 when the line takes nothing now or is broken.
  ssize_t WriteOnce(const char* bytes, std::size_t n) {
    ssize_t done = WriteSome(bytes, n);
    if (done > 0) {
      stalled_ = false;
      return done;
    }
    if (done < 0 && errno == EINTR) return 0;
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      MarkStalled();
      return -1;
    }
    Broken();  // EPIPE, EIO, a reset: the output can no longer be written
    return -1;
  }

  // The one send loop: until the data is out, the line is broken, the
  // carrier is gone or the line has taken nothing for too long.
  void Pump() {
    pumping_ = true;
    while (!outputBroken_ && !closed_ && !carrierDown_) {
      WriteWhatCan(true);
      if (!DataWaiting() || !WaitForLine()) break;
    }
    pumping_ = false;
  }

  // Waits a little for the line; false once it is broken, has stalled too
  // long or the carrier has gone.
  bool WaitForLine() {
    bool heldData = held_ && AtUnitBoundary() && !ControlWaiting();
    if (heldData) MarkStalled();  // the caller's XOFF holding the output counts as a stall
    if (StalledTooLong()) {
      Broken();
      return false;
    }
    struct pollfd fds[2];
    std::size_t count = 0;
    if (!heldData) fds[count++] = {out_.fd, POLLOUT, 0};
    int timeoutMs = kWaitSliceMs;
    // While held, input matters for an XON; otherwise the input is watched
    // too (while there is room for it and the flood pace allows a read), so
    // that a wake for room alone costs no read. XOFF and the end of the
    // input are seen by the look after a wake that the input had a part in.
    int inputAt = -1;
    if (!inputEnded_) {
      int paused = InputPausedMs();
      if (paused > 0) {
        timeoutMs = std::min(timeoutMs, paused);
      } else if (rx_.Space() > 0) {
        inputAt = static_cast<int>(count);
        fds[count++] = {in_.fd, POLLIN, 0};
      } else if (held_) {
        timeoutMs = kHeldFullSliceMs;
      }
    }
    int woken = clock_->Poll(count > 0 ? fds : nullptr, count, timeoutMs);
    CheckCarrierDetect();
    bool inputQuiet = woken > 0 && inputAt >= 0 && fds[inputAt].revents == 0;
    if (held_ || !inputQuiet) Pull(held_);
    // Nobody is left to lift an XOFF once the caller has gone.
    if (inputEnded_ || carrierDown_) held_ = false;
    return !outputBroken_ && !carrierDown_;
  }

  // A modem without carrier sends nothing more: what waits is dropped.
  void CheckCarrierDetect() {
    if (carrierDown_ || !options_.modemControl) return;
    int bits = 0;
    if (ioctl(in_.fd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) {
      carrierDown_ = true;
      DropOutput();
    }
  }

  void MarkStalled() {
    if (stalled_) return;
    stalled_ = true;
    stalledSince_ = NowMs();
  }
  bool StalledTooLong() {
    return stalled_ && (NowMs() - stalledSince_ + kMsPerDay) % kMsPerDay > kSendStallMs;
  }

  // The output can no longer be written: nothing more is kept for it.
  void Broken() {
    outputBroken_ = true;
    DropOutput();
  }
  void DropOutput() {
    data_.clear();
    dataPos_ = 0;
    control_.clear();
    controlPos_ = 0;
    flowByte_ = 0;
    oddIac_ = false;
    stalled_ = false;
  }

  // Stalls are timed on the clock that never steps.
  int64_t NowMs() { return clock_->MonotonicMs(); }

  // The pace's allowance grows with the time since it was last looked at.
  void RefillPace() {
    int64_t now = NowMs();
    if (paceSinceMs_ >= 0 && now > paceSinceMs_) {
      paceMilliBytes_ = std::min(kFloodBurstBytes * 1000, paceMilliBytes_ + (now - paceSinceMs_) * kFloodBytesPerSecond);
    }
    paceSinceMs_ = now;
    if (pacePaused_ && paceMilliBytes_ >= kFloodResumeBytes * 1000) pacePaused_ = false;
  }

  int origIn_, origOut_;
  Channel in_, out_;
  LineOptions options_;
  Clock* clock_;
  int64_t paceMilliBytes_ = kFloodBurstBytes * 1000;  // bytes that may be read now, in thousandths
  int64_t paceSinceMs_ = -1;
  bool pacePaused_ = false;
  ReceiveBuffer rx_;
  TelnetFilter telnet_;
  RloginFilter rlogin_;
  Utf8ToCp437 utf8In_;
  struct termios savedIn_ {}, savedOut_ {};
  bool rawIn_ = false, rawOut_ = false;
  bool inputEnded_ = false, outputBroken_ = false, carrierDown_ = false;
  bool closed_ = false, held_ = false;
  // The door's data, encoded for the line, written from dataPos_.
  std::string data_;
  std::size_t dataPos_ = 0;
  bool oddIac_ = false;  // the last data byte written is the first of a doubled 255
  // Control bytes being written, from controlPos_, and the flow byte due.
  std::string control_;
  std::size_t controlPos_ = 0;
  unsigned char flowByte_ = 0;
  bool pumping_ = false;
  // Since when output has waited without the line taking a byte.
  bool stalled_ = false;
  int64_t stalledSince_ = 0;
};

}  // namespace

std::unique_ptr<Line> MakeStreamLine(int inFd, int outFd, const LineOptions& options) {
  return std::make_unique<StreamLine>(inFd, outFd, options);
}

}  // namespace door
