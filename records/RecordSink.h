#pragma once
// What the receive thread tells the page about a record download (reply 17).
#include <cstdint>

#include "link/Bytes.h"

namespace tarvo {

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // `recordNum` is the slot's g_recordNum at the moment the reply arrived.
  virtual void onRecords(ByteView /*payload*/, int32_t /*recordNum*/) {}
  // The link ended before the reply to this sink's request came (link thread).
  virtual void onRecordsLost() {}
};

}  // namespace tarvo
