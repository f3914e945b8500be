// One connection's byte stream, cut where the input says, through the packet reader and the
// full reply table: transfers and their acknowledgements, uploads, record decoding, settings
// records and picture building. No socket and no window: the page below does the core work
// a real page does on the receive thread.
#include <cstdint>
#include <cstring>

#include "counting/ChannelDetectParams.h"
#include "link/Connection.h"
#include "link/Dispatch.h"
#include "link/PacketReader.h"
#include "livepage/PictureBuilder.h"
#include "records/CountRecord.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"
#include "settings/NetworkParamRecord.h"
#include "settings/ParamRecord.h"

using namespace tarvo;

namespace {

struct FuzzSlot : DeviceSlot {
  int sent = 0;
  int sendPacket(PacketHeader, ByteView payload) override {
    if (payload.size > MAX_REQUEST_PAYLOAD) __builtin_trap();
    ++sent;
    return 1;
  }
};

struct Camera : CameraSink {
  void onChannelPicture(int, ByteView frames, const ImageInfo& info) override {
    buildChannelPicture(frames, info.line1Y, info.line2Y);
  }
  void onAuxImage(int, int, ByteView grey, int w, int h) override { buildAuxImage(grey, w, h); }
  void onOverlayFrame(int, ByteView grey, int w, int h, const OverlayHeader& head, int on, int off) override {
    drawOverlayFrame(grey, w, h, head, on, off);
  }
  bool onFrameCycleNotice(int channel) override { return channel == 0; }
  std::shared_ptr<const Bytes> cameraParamSource(int) override { return file; }
  std::shared_ptr<const Bytes> file = std::make_shared<Bytes>(3000, 0x11);
};

struct Maintenance : MaintenanceSink {
  std::shared_ptr<const Bytes> uploadSource(UploadKind) override { return file; }
  std::shared_ptr<const Bytes> file = std::make_shared<Bytes>(2000, 0x22);
};

struct Records : RecordSink {
  void onRecords(ByteView payload, int32_t n) override {
    std::string out;
    RecordWriteOptions o;
    o.func = n & 1;
    formatTextRecords(payload, n, o, out);
    size_t whole = tarvo::wholeRecords(payload, n);
    for (size_t i = 0; i < whole && i < 64; ++i) xlsxRowTexts(ByteView(payload.data + 36 * i, 36), o.func);
  }
};

struct Settings : SettingsSink {
  void onNetworkParams(ByteView p) override { NetworkParamRecord::decode(p); }
  void onParamRecord(ByteView p) override {
    ParamRecord r = ParamRecord::fromPayload(p);
    DeviceParams::decode(r);
    ChannelDetectParams::decode(r.channelPart(1));
    ChannelDetectParams::decode(r.channelPart(2));
  }
};

struct Page : DevicePage {
  StatusSink status_;
  Maintenance maintenance_;
  Camera camera_;
  Records records_;
  Settings settings_;
  StatusSink& status() override { return status_; }
  MaintenanceSink& maintenance() override { return maintenance_; }
  CameraSink& camera() override { return camera_; }
  RecordSink& records() override { return records_; }
  SettingsSink& settings() override { return settings_; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint32_t seed = data[0] | (data[1] << 8);
  const uint8_t* stream = data + 2;
  size_t left = size - 2;
  static FuzzSlot slot;  // one slot for the process: its thread machinery is never started here
  static Page page;
  static Timings timings;
  Connection conn(slot, page, -1, timings);
  slot.recordNum = static_cast<int32_t>(seed % 70);
  PacketReader reader([&](uint8_t* buf, size_t want) -> long {
    if (left == 0) return 0;
    seed = seed * 1103515245u + 12345u;
    size_t n = std::min({want, left, static_cast<size_t>(1 + (seed >> 16) % 1500)});
    std::memcpy(buf, stream, n);
    stream += n;
    left -= n;
    return static_cast<long>(n);
  });
  while (!conn.dropped && reader.next() == PacketReader::Result::Packet)
    dispatchReply(conn, reader.header(), reader.payload());
  if (conn.assembly.size() > MAX_REPLY_PAYLOAD) __builtin_trap();
  return 0;
}
