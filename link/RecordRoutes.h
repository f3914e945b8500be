#pragma once
// Who asked for each reply 17 still owed on a slot's link. The device answers its
// requests in order, so each reply goes to the one whose request went out first;
// a page and the depot window can then download from one device at the same time.
// A request whose reply has not begun in time is given up, and so is every request
// still owed when the link ends: its owner is told. A reply that comes after all goes to
// the oldest request still waiting, as the device's answer to it; with none waiting it is
// dropped, never written. So a device that never answers one request costs that request
// only, and one that answers late writes each reply once.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "link/RecordSink.h"

namespace tarvo {

class PacketSender;

class RecordRoutes {
 public:
  // Sends request 17 on `s` for `owner` (null: the slot's page). 1 sent, -1 failed (nothing owed then).
  int request(PacketSender& s, std::shared_ptr<RecordSink> owner);
  // The owner of the reply that has just arrived: null for the page, and for a reply nobody asked
  // for; a sink that drops it for a reply of a request given up that nobody else waits for.
  std::shared_ptr<RecordSink> take();
  // Part of a reply 17 has come (`have` of `length` bytes): its owner, the one take() will give it to,
  // is told; nobody for a reply that will be dropped.
  void arriving(size_t have, size_t length, int32_t recordNum, RecordSink* page);
  // The link is gone (its socket already -1): no owed reply will come. Each owner is told, the
  // page (`page`, for the requests without an owner) once.
  void linkEnded(RecordSink* page = nullptr);
  // Gives up every request that has waited `waitMs` or more by `nowMs` (steady clock) without its
  // reply beginning; called when another reply has just been read, so this one has not begun.
  void expire(int64_t nowMs, int waitMs, RecordSink* page = nullptr);
  // The receive thread read nothing for `ms` (a handler, a message box): that time is not counted
  // against the replies owed, which may have been waiting in the socket all along.
  void credit(int64_t ms);
  // Replies still to come, those of requests given up included (until one more reply came).
  size_t owed() const;
  // How many owed replies come before `owner`'s; -1 when none of them is its.
  int position(const RecordSink* owner) const;

 private:
  struct Entry {
    uint64_t id;
    std::shared_ptr<RecordSink> owner;
    int64_t sentMs = 0;    // steady clock
    int64_t creditMs = 0;  // time the receive thread could not read
  };
  std::mutex sendOrder_;            // held from queueing to sending, so the queue's order is the wire's
  mutable std::mutex mutex_;        // guards everything below
  std::deque<Entry> owed_;          // the requests still waiting, in the order they went out
  size_t givenUp_ = 0;              // requests given up on this link whose replies may still come
  std::atomic<size_t> waiting_{0};  // owed_.size(): the receive thread's checks cost nothing without
  uint64_t nextId_ = 1;
  // The page's last download was given up: a reply nobody asked for is not written to its file.
  bool pageGaveUp_ = false;
};

}  // namespace tarvo
