// Reply 17: all counting records in one payload.
#include "link/Dispatch.h"

namespace tarvo {

// The records are decoded and written by the page's record part, with the count of
// the latest reply 27 (g_recordNum), never one derived from the payload length.
// Each reply goes to whoever sent the request it answers: the page, or the depot window.
void onRecords(Connection& c, const PacketHeader&, ByteView payload) {
  std::shared_ptr<RecordSink> owner = c.slot.records.take();
  RecordSink& sink = owner ? *owner : c.page.records();
  // The reply's buffer goes with it: the sink frees it once written, not when the next packet comes.
  if (c.reader && c.reader->payload().data == payload.data && c.reader->payload().size == payload.size)
    return sink.onRecordsTaken(c.reader->takePayload(), c.slot.recordNum.load());
  sink.onRecords(payload, c.slot.recordNum.load());
}

}  // namespace tarvo
