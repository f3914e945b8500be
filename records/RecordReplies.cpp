// Reply 17: all counting records in one payload.
#include "link/Dispatch.h"

namespace tarvo {

// The records are decoded and written by the page's record part, with the count of
// the latest reply 27 (g_recordNum), never one derived from the payload length.
void onRecords(Connection& c, const PacketHeader&, ByteView payload) {
  c.page.records().onRecords(payload, c.slot.recordNum.load());
}

}  // namespace tarvo
