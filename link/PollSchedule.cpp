/*
 * Sends a link's periodic requests when they fall due. The constructor puts each poll's first
 * sending one period after the link came up. sendDue then sends what is due, moves those times on
 * and returns the earliest one, which tells the caller how long it may wait.
 */
#include "link/PollSchedule.h"

#include <algorithm>

#include "link/Requests.h"

namespace tarvo {

const std::array<Poll, 5> kPollSchedule = {{
    {&Timings::heartbeatMs, {sendHeartbeat, nullptr}},                    // A
    {&Timings::clockMs, {requestClock, nullptr}},                         // B
    {&Timings::recordCountMs, {requestStatusValue, requestRecordCount}},  // D
    {&Timings::doorsMs, {requestDoorStatus, requestGps}},                 // C
    {&Timings::cameraStatusMs, {requestCameraParamStatus, nullptr}},      // E
}};

void sendPoll(const Poll& poll, PacketSender& s) {
  for (auto request : poll.requests)
    if (request) request(s);
}

PollClock::PollClock(const Timings& t, Clock::time_point up) {
  for (size_t i = 0; i < kPollSchedule.size(); ++i) {
    // A zero or negative period would spin the link's thread.
    period_[i] = std::chrono::milliseconds(std::max(1, t.*kPollSchedule[i].period));
    next_[i] = up + period_[i];
  }
}

PollClock::Clock::time_point PollClock::sendDue(PacketSender& s, Clock::time_point now) {
  Clock::time_point soonest = Clock::time_point::max();
  for (size_t i = 0; i < kPollSchedule.size(); ++i) {
    if (next_[i] <= now) {
      sendPoll(kPollSchedule[i], s);
      next_[i] += period_[i];
      // With a period of 1000 and 5000 due, a call at 5300 keeps the beat at 6000; one at 7200
      // restarts from 8200 and skips the missed tick.
      if (next_[i] <= now) next_[i] = now + period_[i];
    }
    soonest = std::min(soonest, next_[i]);
  }
  return soonest;
}

}  // namespace tarvo
