// The local console's terminal, written without ever waiting for it: the
// sysop's view is not worth stalling a call for. The descriptor may be the
// sysop's own terminal, shared with the shell that started the door, so it
// is never switched to non-blocking mode itself: the bytes go through a
// private, non-blocking open file description of the same terminal (opened
// through /proc/self/fd), with MSG_DONTWAIT on a socket, and only when
// neither is possible to the descriptor itself after a poll, a small piece
// at a time. What the terminal cannot take yet waits here, up to a bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace door {

class ConsoleOutput {
 public:
  // Bytes that may wait for the terminal; beyond this the console redraws.
  static constexpr std::size_t kMostPending = 64 * 1024;

  explicit ConsoleOutput(int fd);
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  // Queues the bytes behind what is pending and writes what the terminal
  // takes now. False when they do not fit: then they are not kept, and what
  // was pending is dropped too, since the screen must be redrawn anyway.
  bool Write(std::string_view bytes);
  // Writes what is pending, as far as the terminal takes it now.
  void Pump();
  bool Pending() const { return sent_ < pending_.size(); }
  std::size_t PendingBytes() const { return pending_.size() - sent_; }
  // The terminal would take a byte now.
  bool Writable() const;
  // The descriptor to wait on for room (POLLOUT).
  int Fd() const { return fd_; }
  // A write failed for good: the terminal has gone.
  bool Broken() const { return broken_; }
  // Waits at most `ms` for what is pending to go; the rest is dropped. For
  // the end of a call and the sysop's shell, when the caller waits no more.
  void Settle(int ms);

 private:
  enum class Access { Socket, Private, Direct, Shared };
  long WriteSome(const char* bytes, std::size_t n);

  int fd_;
  bool private_ = false;
  Access access_ = Access::Shared;
  std::string pending_;
  std::size_t sent_ = 0;
  bool broken_ = false;
};

}  // namespace door
