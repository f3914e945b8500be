#include "link/PollSchedule.h"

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

}  // namespace tarvo
