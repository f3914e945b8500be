#pragma once
// Which device a link reaches: its MAC and Device ID, read once per link (request 13) for the
// records archive. A download is archived under the identity of the link it came on, so each
// link has an object of its own and a download keeps hold of it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace tarvo {

class PacketSender;

class LinkIdentity {
 public:
  struct Told {
    std::string mac;       // "00-1a-2b-3c-4d-5e"; empty: the device did not tell
    std::string deviceId;  // the device's bytes
  };
  // The device has until `deadline` to answer; a link that asks nothing passes its deadline at once.
  explicit LinkIdentity(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}

  // A reply 13 came on the link (any thread).
  void tell(std::string mac, std::string deviceId);
  // The link ended: no answer will come any more.
  void linkEnded();
  // What the device told, after waiting for its answer up to the deadline; empty when it did not.
  Told await() const;
  bool known() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::chrono::steady_clock::time_point deadline_;
  bool known_ = false, ended_ = false;
  Told told_;
};

// Who asked for each reply 13 owed on a link: the archive's own request goes to the archive
// only, an open settings window never sees a reply it did not ask for. Replies come in the
// order of the requests.
class NetworkRoutes {
 public:
  // Sends request 13 on `s`; 1 sent, -1 failed (nothing owed then).
  int request(PacketSender& s, bool forArchive);
  // Whether the reply that has just arrived is the archive's.
  bool takeIsArchive();
  void linkEnded();

 private:
  std::mutex sendOrder_;  // held from queueing to sending, so the queue's order is the wire's
  std::mutex mutex_;
  std::deque<bool> owed_;
};

}  // namespace tarvo
