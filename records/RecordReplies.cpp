// Reply 17: all counting records in one payload.
#include "link/Dispatch.h"

namespace tarvo {

void onRecords(Connection&, const PacketHeader&, ByteView) {}

}  // namespace tarvo
