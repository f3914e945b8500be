#include "link/RecordRoutes.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "link/Requests.h"
#include "link/Trace.h"

namespace tarvo {

namespace {

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Takes the reply of a download already given up: its owner was told, nothing is written.
struct GivenUpReply : RecordSink {
  void onRecords(ByteView, int32_t) override { trace("records reply after its download was given up: dropped"); }
};

const std::shared_ptr<RecordSink>& givenUpReply() {
  static const std::shared_ptr<RecordSink> sink = std::make_shared<GivenUpReply>();
  return sink;
}

// Each owner told once, the page once, outside the routes' lock (telling may wait for the operator).
void tell(const std::vector<std::shared_ptr<RecordSink>>& owners, bool pageLost, RecordSink* page, RecordLoss why) {
  for (const auto& o : owners) o->onRecordsLost(why);
  if (pageLost && page) page->onRecordsLost(why);
}

}  // namespace

int RecordRoutes::request(PacketSender& s, std::shared_ptr<RecordSink> owner) {
  std::lock_guard<std::mutex> order(sendOrder_);
  uint64_t id;
  {
    // Queued before it is sent: the reply may be read before send() returns.
    std::lock_guard<std::mutex> lock(mutex_);
    id = nextId_++;
    if (!owner) pageGaveUp_ = false;
    owed_.push_back({id, std::move(owner), steadyMs()});
    waiting_ = owed_.size();
  }
  int sent = sendRequest(s, CMD_RECORDS);
  if (sent != 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(owed_.begin(), owed_.end(), [id](const Entry& e) { return e.id == id; });
    if (it != owed_.end()) owed_.erase(it);
    waiting_ = owed_.size();
  }
  return sent;
}

std::shared_ptr<RecordSink> RecordRoutes::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!owed_.empty()) {
    std::shared_ptr<RecordSink> owner = std::move(owed_.front().owner);
    owed_.pop_front();
    waiting_ = owed_.size();
    return owner;
  }
  if (givenUp_ > 0) {
    --givenUp_;
    return givenUpReply();
  }
  return pageGaveUp_ ? givenUpReply() : nullptr;
}

void RecordRoutes::arriving(size_t have, size_t length, int32_t recordNum, RecordSink* page) {
  std::shared_ptr<RecordSink> owner;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!owed_.empty())
      owner = owed_.front().owner;
    else if (givenUp_ > 0 || pageGaveUp_)
      return;  // take() hands it to the dropping sink
  }
  RecordSink* sink = owner ? owner.get() : page;
  if (sink) sink->onRecordsArriving(have, length, recordNum);
}

void RecordRoutes::linkEnded(RecordSink* page) {
  std::deque<Entry> ended;
  std::vector<std::shared_ptr<RecordSink>> owners;
  bool pageLost = false;
  {
    // A request racing with the drop either finished before (and is lost here) or fails to send.
    std::lock_guard<std::mutex> order(sendOrder_);
    std::lock_guard<std::mutex> lock(mutex_);
    ended.swap(owed_);
    waiting_ = 0;
    givenUp_ = 0;  // their replies cannot come on a link that is gone
    for (Entry& e : ended) {
      if (e.owner)
        owners.push_back(std::move(e.owner));
      else
        pageLost = true;
    }
    if (pageLost) pageGaveUp_ = true;
  }
  tell(owners, pageLost, page, RecordLoss::LinkDropped);
}

void RecordRoutes::expire(int64_t nowMs, int waitMs, RecordSink* page) {
  if (waiting_.load() == 0) return;
  std::vector<std::shared_ptr<RecordSink>> owners;
  bool pageLost = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = owed_.begin(); it != owed_.end();) {
      if (nowMs - it->sentMs - it->creditMs < waitMs) {
        ++it;
        continue;
      }
      if (it->owner)
        owners.push_back(std::move(it->owner));
      else
        pageLost = true;
      it = owed_.erase(it);
      ++givenUp_;
    }
    waiting_ = owed_.size();
    if (pageLost) pageGaveUp_ = true;
  }
  tell(owners, pageLost, page, RecordLoss::NoReply);
}

void RecordRoutes::credit(int64_t ms) {
  if (ms <= 0 || waiting_.load() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& e : owed_) e.creditMs += ms;
}

int RecordRoutes::position(const RecordSink* owner) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < owed_.size(); ++i)
    if (owed_[i].owner.get() == owner) return static_cast<int>(i);
  return -1;
}

size_t RecordRoutes::owed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return owed_.size() + givenUp_;
}

}  // namespace tarvo
