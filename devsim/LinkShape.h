#pragma once
// A link slower than loopback, as a depot's network is: a rate and a one-way delay, each
// direction on its own.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tarvo::sim {

struct LinkShape {
  uint64_t bytesPerSecond = 0;  // 0: as fast as loopback
  int delayMs = 0;              // from the moment a byte leaves to the moment it arrives
  bool on() const { return bytesPerSecond > 0 || delayMs > 0; }
};

// One direction of one connection: bytes leave one after another at the rate, never two at once,
// and each arrives `delayMs` after it left.
class ShapedDirection {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ShapedDirection(LinkShape s) : shape_(s) {}

  // When the last of `n` bytes handed to the link at `handedAt` arrives at the far end.
  Clock::time_point arrival(Clock::time_point handedAt, size_t n) {
    Clock::time_point start = handedAt > busyUntil_ ? handedAt : busyUntil_;
    busyUntil_ = start + sendingTime(n);
    return busyUntil_ + std::chrono::milliseconds(shape_.delayMs);
  }
  // How many bytes to hand over at a time so that the pace is kept to about 5 ms.
  size_t step() const {
    if (!shape_.bytesPerSecond) return SIZE_MAX;
    uint64_t s = shape_.bytesPerSecond / 200;
    return s < 1 ? 1 : s > 16384 ? 16384 : static_cast<size_t>(s);
  }

 private:
  Clock::duration sendingTime(size_t n) const {
    if (!shape_.bytesPerSecond) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(n) / static_cast<double>(shape_.bytesPerSecond)));
  }
  LinkShape shape_;
  Clock::time_point busyUntil_{};  // everything handed to the link so far has left by then
};

}  // namespace tarvo::sim
