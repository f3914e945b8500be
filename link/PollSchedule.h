#pragma once
// What a connected page asks its device for, and how often: timers A to E.
#include <array>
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

}  // namespace tarvo
