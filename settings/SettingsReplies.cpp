// Replies of the settings window: network record (12, 13), parameter record (14, 15).
#include "link/Dispatch.h"

namespace tarvo {

void onNetworkParamsWritten(Connection&, const PacketHeader&, ByteView) {}
void onNetworkParams(Connection&, const PacketHeader&, ByteView) {}
void onParamsWritten(Connection&, const PacketHeader&, ByteView) {}
void onParamRecord(Connection&, const PacketHeader&, ByteView) {}

}  // namespace tarvo
