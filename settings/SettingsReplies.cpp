// Replies of the settings window: network record (12, 13), parameter record (14, 15).
// The page of the connection takes them on to its settings window.
#include "link/Connection.h"
#include "link/Dispatch.h"
#include "settings/NetworkParamRecord.h"

namespace tarvo {

void onNetworkParamsWritten(Connection& c, const PacketHeader&, ByteView p) {
  c.page.settings().onNetworkParamsWritten(p);
}
void onNetworkParams(Connection& c, const PacketHeader&, ByteView p) {
  // Whoever asked, the answer tells the link's identity; the archive's own request stops here.
  NetworkParamRecord record = NetworkParamRecord::decode(p);
  if (std::shared_ptr<LinkIdentity> identity = c.slot.identity()) identity->tell(record.macText(), record.deviceId);
  if (c.slot.network.takeIsArchive()) return;
  c.page.settings().onNetworkParams(p);
}
void onParamsWritten(Connection& c, const PacketHeader&, ByteView p) { c.page.settings().onParamsWritten(p); }
void onParamRecord(Connection& c, const PacketHeader&, ByteView p) { c.page.settings().onParamRecord(p); }

}  // namespace tarvo
