#pragma once
// What one receive thread keeps from packet to packet of its connection.
#include "link/DeviceSlot.h"
#include "link/PacketReader.h"
#include "link/TransferState.h"
#include "link/CameraLinkState.h"

namespace tarvo {

struct Connection {
  Connection(DeviceSlot& s, DevicePage& p, int descriptor, const Timings& t)
      : slot(s),
        page(p),
        fd(descriptor),
        timings(t),
        status(p.status(), s.watcher.load()),
        link(p.uploads().linkOpened()) {}
  ~Connection() { page.uploads().linkClosed(link); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  DeviceSlot& slot;
  DevicePage& page;
  int fd;
  const Timings& timings;
  StatusTee status;        // the page's status, and the slot's watcher's
  DownloadState download;  // the picture transfer that fills `assembly`
  Bytes assembly;          // grows to what a transfer needs, up to the reply limit
  UploadState uploads[4];  // one per upload code, apart from the download and from each other
  DoorStatus latestDoors;  // the overlay text reads door 1 and 2 counts from it
  CameraLinkState camera;
  bool dropped = false;
  const uint64_t link;  // this connection's number with the page's uploads: an announce belongs to one link

  PacketReader* reader = nullptr;  // whose payload a handler may take over

  // The state of the upload of `code` (9, 10, 21 or 22).
  UploadState& upload(uint32_t code) { return uploads[uploadIndex(code) < 0 ? 0 : uploadIndex(code)]; }

  int send(const PacketHeader& h, ByteView payload = {}) { return slot.sendPacket(h, payload); }
  void dropLink() {
    dropped = true;
    slot.dropLink(fd);
  }
};

}  // namespace tarvo
