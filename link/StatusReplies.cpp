// Replies of the live status (1, 2, 4, 6, 19, 20, 26, 27, 41).
#include "link/Dispatch.h"
#include "link/Trace.h"

namespace tarvo {

void onDeviceInfo(Connection& c, const PacketHeader&, ByteView p) {
  c.status.showFirmware(DeviceInfoBlock::decode(p).firmwareVersion);
}

void onHeartbeat(Connection&, const PacketHeader&, ByteView) { trace("NET_HEARTBEAT_PKT"); }

void onClock(Connection& c, const PacketHeader&, ByteView p) { c.status.showClock(DeviceClock::decode(p)); }

// A reply that fails the check returns before latestDoors is touched, so the last accepted reading
// stays stored and shown.
void onDoorStatus(Connection& c, const PacketHeader& h, ByteView p) {
  if (!verifyReplyChecksum(h, p)) return;
  c.latestDoors = DoorStatus::decode(p);
  c.status.showDoors(c.latestDoors);
}

// The answer changes nothing on the connection or the page.
void onRestartAnswer(Connection&, const PacketHeader&, ByteView) {}

void onStatusValue(Connection&, const PacketHeader&, ByteView) {}

// The count is the payload's first 32-bit value; it is kept in the slot as well as shown.
void onRecordCount(Connection& c, const PacketHeader&, ByteView p) {
  int32_t n = p.i32(0);
  c.slot.recordNum = n;
  c.status.showRecordCount(n);
}

// A fix is decoded and shown only after its checksum was accepted.
void onGps(Connection& c, const PacketHeader& h, ByteView p) {
  if (!verifyReplyChecksum(h, p)) return;
  c.status.showGps(GpsFix::decode(p));
}

}  // namespace tarvo
