#pragma once
// What a connected page asks its device for, and how often: timers A to E.
#include <array>
#include <chrono>
#include <cstddef>

#include "link/Timings.h"

namespace tarvo {

class PacketSender;

struct Poll {
  int Timings::*period;
  std::array<int (*)(PacketSender&), 2> requests;  // sent in this order each tick; unused ones null
};

// In the order the timers are started: A, B, D, C, E.
extern const std::array<Poll, 5> kPollSchedule;

// Sends poll `poll`'s requests.
void sendPoll(const Poll& poll, PacketSender& s);

// The polls of one link, timed from when it came up by the link's own thread: a UI thread held
// by a dialog or a busy paint must not starve the device of requests and so drop its link.
class PollClock {
 public:
  using Clock = std::chrono::steady_clock;
  PollClock(const Timings& t, Clock::time_point up);
  // Sends every poll due by `now`, in the schedule's order, and returns when the next is due.
  // A poll overslept by more than its period goes out once, as a timer's tick would.
  Clock::time_point sendDue(PacketSender& s, Clock::time_point now);

 private:
  std::array<Clock::duration, kPollSchedule.size()> period_{};
  std::array<Clock::time_point, kPollSchedule.size()> next_{};
};

}  // namespace tarvo
