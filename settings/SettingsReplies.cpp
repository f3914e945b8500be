// Replies of the settings window: network record (12, 13), parameter record (14, 15).
// The page of the connection takes them on to its settings window.
#include "link/Dispatch.h"

namespace tarvo {

void onNetworkParamsWritten(Connection& c, const PacketHeader&, ByteView p) { c.page.settings().onNetworkParamsWritten(p); }
void onNetworkParams(Connection& c, const PacketHeader&, ByteView p) { c.page.settings().onNetworkParams(p); }
void onParamsWritten(Connection& c, const PacketHeader&, ByteView p) { c.page.settings().onParamsWritten(p); }
void onParamRecord(Connection& c, const PacketHeader&, ByteView p) { c.page.settings().onParamRecord(p); }

}  // namespace tarvo
