#pragma once
// The record log: what reply 17 sends, and the count reply 27 reports.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/Bytes.h"
#include "records/CountRecord.h"

namespace tarvo::sim {

class SimDevice;

struct RecordSim {
  std::vector<CountRecord> log;
  // Reply 17 leaves out this many of the last records and sends half of the next
  // one: a count that changed between the poll and the download.
  size_t shortBy = 0;
  int32_t* deviceCount = nullptr;  // the device's recordCount, kept equal to the log
  // Reply 17 waits this long before it goes out (a device busy reading its log).
  int replyDelayMs = 0;
  // Reply 17 stops halfway and the link is closed: a device that drops during a download.
  bool dropMidReply = false;
  // Reply 17 goes out this long after its request, with the replies to whatever the client sends
  // then, while every other request is answered at once: a device slow to read its log (a very long
  // time: one that never answers). 0 answers at once.
  int lateReplyMs = 0;
  struct Held {
    Bytes reply;    // header and payload
    int64_t dueMs;  // the device's uptime
  };
  std::vector<Held> held;  // in request order; forgotten with the link

  // The held replies due by `uptimeMs`, in order.
  std::vector<Bytes> takeDue(int64_t uptimeMs);

  // Code 18: the log is emptied and the count drops to 0.
  void eraseRecords();
  void setLog(std::vector<CountRecord> records);
  Bytes replyPayload() const;
};

// Scenarios: "default" (about 60 mixed records: every type, a negative and an
// out-of-range one, paired counts, a zero hemisphere byte, negative positions),
// "short" (reply 17 holds fewer records than the count), "max" (174,762 records,
// the largest reply), "empty". Locks the device; false for an unknown name.
bool configureRecords(SimDevice& device, const std::string& scenario);

// The records of a scenario (the log configureRecords installs).
std::vector<CountRecord> scenarioRecords(const std::string& scenario, uint32_t seed = 1);

}  // namespace tarvo::sim
