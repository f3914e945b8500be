// Replies of the maintenance commands: log (16), erase (18), system and script upgrade (21, 22).
#include "link/Dispatch.h"

namespace tarvo {

void onLog(Connection&, const PacketHeader&, ByteView) {}
void onEraseResult(Connection&, const PacketHeader&, ByteView) {}
void onUpgradeStep(Connection&, const PacketHeader&, ByteView) {}

}  // namespace tarvo
