/*
 * Hands a device's identity from the thread that reads it to those waiting for it, and matches
 * network replies to their askers through a first-in, first-out queue.
 */
#include "link/LinkIdentity.h"

#include "link/Requests.h"

namespace tarvo {

void LinkIdentity::tell(std::string mac, std::string deviceId) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    told_ = {std::move(mac), std::move(deviceId)};
    known_ = true;
  }
  changed_.notify_all();
}

void LinkIdentity::linkEnded() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

LinkIdentity::Told LinkIdentity::await() const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is tested before any wait, so an identity already told is returned even past the
  // deadline or after the link's end.
  changed_.wait_until(lock, deadline_, [this] { return known_ || ended_; });
  return known_ ? told_ : Told{};
}

bool LinkIdentity::known() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return known_;
}

int NetworkRoutes::request(PacketSender& s, bool forArchive) {
  std::lock_guard<std::mutex> order(sendOrder_);
  {
    // Queued before it is sent: the reply may be read before send() returns.
    std::lock_guard<std::mutex> lock(mutex_);
    owed_.push_back(forArchive);
  }
  int sent = sendRequest(s, CMD_GET_NETWORK);
  if (sent != 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    // sendOrder_ keeps other requests out, so the last entry is this one; the queue can be empty
    // if takeIsArchive ran meanwhile.
    if (!owed_.empty()) owed_.pop_back();
  }
  return sent;
}

bool NetworkRoutes::takeIsArchive() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (owed_.empty()) return false;  // nobody's: the page's, as before
  bool archive = owed_.front();
  owed_.pop_front();
  return archive;
}

void NetworkRoutes::linkEnded() {
  // Waits out a request being sent, and locks in the same order as request() so the two cannot
  // deadlock.
  std::lock_guard<std::mutex> order(sendOrder_);
  std::lock_guard<std::mutex> lock(mutex_);
  owed_.clear();
}

}  // namespace tarvo
