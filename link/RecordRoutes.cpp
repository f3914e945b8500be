#include "link/RecordRoutes.h"

#include <algorithm>

#include "link/Requests.h"

namespace tarvo {

int RecordRoutes::request(PacketSender& s, std::shared_ptr<RecordSink> owner) {
  std::lock_guard<std::mutex> order(sendOrder_);
  uint64_t id;
  {
    // Queued before it is sent: the reply may be read before send() returns.
    std::lock_guard<std::mutex> lock(mutex_);
    id = nextId_++;
    owed_.push_back({id, std::move(owner)});
  }
  int sent = sendRequest(s, CMD_RECORDS);
  if (sent != 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(owed_.begin(), owed_.end(), [id](const Entry& e) { return e.id == id; });
    if (it != owed_.end()) owed_.erase(it);
  }
  return sent;
}

std::shared_ptr<RecordSink> RecordRoutes::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (owed_.empty()) return nullptr;
  std::shared_ptr<RecordSink> owner = std::move(owed_.front().owner);
  owed_.pop_front();
  return owner;
}

void RecordRoutes::linkEnded() {
  std::deque<Entry> lost;
  {
    // A request racing with the drop either finished before (and is lost here) or fails to send.
    std::lock_guard<std::mutex> order(sendOrder_);
    std::lock_guard<std::mutex> lock(mutex_);
    lost.swap(owed_);
  }
  for (Entry& e : lost)
    if (e.owner) e.owner->onRecordsLost();
}

int RecordRoutes::position(const RecordSink* owner) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < owed_.size(); ++i)
    if (owed_[i].owner.get() == owner) return static_cast<int>(i);
  return -1;
}

size_t RecordRoutes::owed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return owed_.size();
}

}  // namespace tarvo
