#pragma once
// What the receive thread tells the page about a record download (reply 17).
#include <cstddef>
#include <cstdint>

#include "link/Bytes.h"

namespace tarvo {

// Why a record download ended without its reply.
enum class RecordLoss {
  LinkDropped,  // the link ended before the reply came
  NoReply,      // the link stayed up, but the reply had not begun in time
};

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // `recordNum` is the slot's g_recordNum at the moment the reply arrived.
  virtual void onRecords(ByteView /*payload*/, int32_t /*recordNum*/) {}
  // The same with the reply's buffer handed over, so a sink can let a six-megabyte payload go as
  // soon as it is written, before it waits for anything. By default it is taken as a view.
  virtual void onRecordsTaken(Bytes&& payload, int32_t recordNum) { onRecords(ByteView(payload), recordNum); }
  // Part of the reply has come, `have` of `length` bytes (receive thread, before onRecords): first
  // with `have` 0, then after each step of its payload.
  virtual void onRecordsArriving(size_t /*have*/, size_t /*length*/, int32_t /*recordNum*/) {}
  // The download this sink asked for is given up; its reply, should it still come, is not
  // handed over (link thread).
  virtual void onRecordsLost(RecordLoss) {}
};

}  // namespace tarvo
