#pragma once
// What one receive thread keeps from packet to packet of its connection.
#include "link/DeviceSlot.h"
#include "link/TransferState.h"
#include "livepage/CameraLinkState.h"

namespace tarvo {

struct Connection {
  Connection(DeviceSlot& s, DevicePage& p, int descriptor, const Timings& t)
      : slot(s), page(p), fd(descriptor), timings(t) {}

  DeviceSlot& slot;
  DevicePage& page;
  int fd;
  const Timings& timings;
  TransferState transfer;
  Bytes assembly;          // grows to what a transfer needs, up to the reply limit
  DoorStatus latestDoors;  // the overlay text reads door 1 and 2 counts from it
  CameraLinkState camera;
  bool dropped = false;

  int send(const PacketHeader& h, ByteView payload = {}) { return slot.sendPacket(h, payload); }
  void dropLink() {
    dropped = true;
    slot.dropLink(fd);
  }
};

}  // namespace tarvo
