#pragma once
// A connection without a socket: what the handlers send is recorded, and the page
// records what the handlers tell it.
#include <memory>
#include <string>
#include <vector>

#include "link/Connection.h"
#include "link/DevicePage.h"
#include "link/Dispatch.h"

namespace tarvo::testing {

struct Sent {
  uint32_t code;
  int16_t channel;
  int16_t block;
  uint32_t requestMark;
  uint32_t endMark;
  Bytes payload;
  // Compares every field, payload bytes included, so tests can match whole packets.
  bool operator==(const Sent&) const = default;
};

inline std::ostream& operator<<(std::ostream& o, const Sent& s) {
  return o << "{code " << s.code << " ch " << s.channel << " block " << s.block << " req " << s.requestMark << " end "
           << s.endMark << " payload " << s.payload.size() << "B}";
}

inline Bytes i32Bytes(int32_t v) {
  Bytes b;
  put(b, 0, v);
  return b;
}
// The packets the client must send, written out as the protocol tables give them.
inline Sent ack(uint32_t code, int16_t ch, int16_t block) { return {code, ch, block, 0, 0, {}}; }
// Unlike a plain ack, this carries the end mark 0x0D0A and a four-byte payload with the value 1.
inline Sent endOf(uint32_t code, int16_t ch, int16_t block) { return {code, ch, block, 0, 0x0D0A, i32Bytes(1)}; }
inline Sent request(uint32_t code, int16_t ch) { return {code, ch, 0, 0x0A0A, 0, {}}; }

struct Events {
  std::vector<std::string> log;  // sends and page calls in the order they happened
};

struct FakeSlot : DeviceSlot {
  std::vector<Sent> sent;
  Events* events = nullptr;
  // A failing send is still recorded and logged; only the return value changes to -1.
  bool failSends = false;
  int sendPacket(PacketHeader h, ByteView p) override {
    // The bytes are copied because the view does not own them. The header's length is not kept, as
    // the payload size stands for it.
    sent.push_back({h.code, h.channel, h.block, h.requestMark, h.endMark, Bytes(p.data, p.data + p.size)});
    if (events) events->log.push_back("send " + std::to_string(h.code));
    return failSends ? -1 : 1;
  }
};

struct FakeCamera : CameraSink {
  Events* events = nullptr;
  struct Picture {
    int channel;
    Bytes frames;
    ImageInfo info;
  };
  std::vector<Picture> pictures;
  struct Aux {
    int which, channel, w, h;
    Bytes grey;
  };
  std::vector<Aux> aux;
  struct Overlay {
    int channel, w, h, getOn, getOff;
    OverlayHeader head;
  };
  std::vector<Overlay> overlays;
  int noticesAnsweredTrue = 0;  // notices still to answer "record on"
  std::vector<int> notices;
  struct Result {
    int channel;
    int32_t result;
  };
  std::vector<Result> results;
  std::vector<int> saved;
  std::vector<CameraParamStatus> statuses;

  void onChannelPicture(int ch, ByteView f, const ImageInfo& i) override {
    pictures.push_back({ch, Bytes(f.data, f.data + f.size), i});
  }
  void onAuxImage(int which, int ch, ByteView g, int w, int h) override {
    aux.push_back({which, ch, w, h, Bytes(g.data, g.data + g.size)});
  }
  void onOverlayFrame(int ch, ByteView, int w, int h, const OverlayHeader& head, int on, int off) override {
    overlays.push_back({ch, w, h, on, off, head});
  }
  bool onFrameCycleNotice(int ch) override {
    notices.push_back(ch);
    if (noticesAnsweredTrue > 0) {
      --noticesAnsweredTrue;
      return true;
    }
    return false;
  }
  void onCameraParamUploadResult(int ch, int32_t r) override {
    results.push_back({ch, r});
    if (events) events->log.push_back("result " + std::to_string(r));
  }
  void onBackgroundSaved(int ch) override { saved.push_back(ch); }
  void onCameraParamStatus(const CameraParamStatus& s) override { statuses.push_back(s); }
};

struct FakeMaintenance : MaintenanceSink {
  std::vector<int> notifies;
  std::vector<int32_t> results;
  struct Progress {
    uint64_t ticket;
    int32_t bytesSent, total;
    bool operator==(const Progress&) const = default;
  };
  std::vector<Progress> progress;
  void pageNotify(int a) override { notifies.push_back(a); }
  void onUploadProgress(UploadKind, uint64_t ticket, int32_t sent, int32_t total) override {
    progress.push_back({ticket, sent, total});
  }
  void onUploadFinished(UploadKind, int32_t r) override { results.push_back(r); }
};

struct FakePage : NullDevicePage {
  FakeCamera cameraSink;
  FakeMaintenance maintenanceSink;
  CameraSink& camera() override { return cameraSink; }
  MaintenanceSink& maintenance() override { return maintenanceSink; }
};

struct FakeLink {
  Events events;
  FakeSlot slot;
  FakePage page;
  Timings timings;
  std::unique_ptr<Connection> conn;
  FakeLink() {
    slot.events = &events;
    slot.connected = 1;
    page.cameraSink.events = &events;
    conn = std::make_unique<Connection>(slot, page, -1, timings);
  }
  // A button's press: the device is claimed for `file`, as before its announce goes out on this link.
  uint64_t hold(UploadKind kind, std::shared_ptr<const UploadSource> file) {
    return page.uploads().claim(kind, std::move(file));
  }
  // The link drops and a new one comes up (a fresh connection, as the receive thread makes).
  void reconnect() {
    conn.reset();
    conn = std::make_unique<Connection>(slot, page, -1, timings);
  }
  // A reply as it would arrive, dispatched through the one table.
  void reply(uint32_t code, int16_t ch, int16_t block, const Bytes& payload = {}, uint32_t endMark = 0) {
    PacketHeader h;
    h.code = code;
    h.channel = ch;
    h.block = block;
    h.endMark = endMark;
    h.length = static_cast<uint32_t>(payload.size());
    dispatchReply(*conn, h, payload);
  }
};

}  // namespace tarvo::testing
