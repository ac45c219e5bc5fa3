// A caller line for the fuzz targets: the fuzz input is what the caller
// types, arriving a few bytes at a time into a bounded receive buffer; once
// everything has been read the carrier is gone, so every visit ends. The
// door's end (ExitDoor) throws DoorEnded instead of ending the process.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "door/console.h"
#include "door/door.h"
#include "door/line.h"

namespace fuzzing {

struct DoorEnded {
  int status;
};

class FuzzLine : public door::Line {
 public:
  FuzzLine(std::string_view typed, std::size_t perLook) : typed_(typed), perLook_(perLook ? perLook : 1) {}
  int InputFd() const override { return -1; }
  bool CharWaiting() override {
    Arrive();
    return !buffer_.empty();
  }
  int ReadChar() override {
    Arrive();
    if (buffer_.empty()) return -1;
    int c = static_cast<unsigned char>(buffer_.front());
    buffer_.pop_front();
    return c;
  }
  void Send(std::string_view bytes) override { sent_ += bytes.size(); }
  void Flush() override {}
  bool CarrierLost() override { return typed_.empty() && buffer_.empty(); }
  void SetDtr(bool) override {}
  void FlushInput() override { buffer_.clear(); }
  void Close() override {}
  void SetClock(door::Clock&) override {}

 private:
  static constexpr std::size_t kReceiveBuffer = 1024;
  void Arrive() {
    while (!typed_.empty() && buffer_.size() < kReceiveBuffer && buffer_.size() < perLook_) {
      buffer_.push_back(typed_.front());
      typed_.remove_prefix(1);
    }
  }
  std::string_view typed_;
  std::size_t perLook_;
  std::deque<char> buffer_;
  std::size_t sent_ = 0;
};

inline door::DoorIo FuzzDoorIo(std::string_view typed, std::size_t perLook, door::Clock& clock) {
  door::DoorIo io;
  io.line = std::make_unique<FuzzLine>(typed, perLook);
  io.clock = &clock;
  io.endProcess = [](int status) { throw DoorEnded{status}; };
  return io;
}

}  // namespace fuzzing
