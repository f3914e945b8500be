#pragma once
// Who asked for each reply 17 still owed on a slot's link. The device answers its
// requests in order, so each reply goes to the one whose request went out first;
// a page and the depot window can then download from one device at the same time.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "records/RecordSink.h"

namespace tarvo {

class PacketSender;

class RecordRoutes {
 public:
  // Sends request 17 on `s` for `owner` (null: the slot's page). 1 sent, -1 failed (nothing owed then).
  int request(PacketSender& s, std::shared_ptr<RecordSink> owner);
  // The owner of the reply that has just arrived; null for the page, and for a reply nobody asked for.
  std::shared_ptr<RecordSink> take();
  // The link is gone (its socket already -1): no owed reply will come. Each owner is told.
  void linkEnded();
  size_t owed() const;
  // How many owed replies come before `owner`'s; -1 when none of them is its.
  int position(const RecordSink* owner) const;

 private:
  struct Entry {
    uint64_t id;
    std::shared_ptr<RecordSink> owner;
  };
  std::mutex sendOrder_;     // held from queueing to sending, so the queue's order is the wire's
  mutable std::mutex mutex_; // guards the queue
  std::deque<Entry> owed_;
  uint64_t nextId_ = 1;
};

}  // namespace tarvo
