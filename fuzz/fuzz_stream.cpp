// One connection's byte stream, cut where the input says, through the packet reader and the
// full reply table: transfers and their acknowledgements, uploads, record decoding, settings
// records and picture building. No socket and no window: the page below does the core work
// a real page does on the receive thread.
//
// The operator acts in the same stream: a packet whose code is ACTION_BASE + n is not handed to
// the reply table but is the operator's action n (a press of Update System, Update Shell,
// Update Camera Param, Refresh Image or Video, an upload given up, the link going down), so
// presses and device replies come in any order.
//
// Two input forms. Raw: a 2-byte split seed, then the bytes as they came off the socket.
// Script (first byte SCRIPT_MARK, then the split seed): records of
//   [code index][flags: bit 0 channel, bit 1 end mark, bits 2-7 block][literal count][size, 3 bytes]
// followed by the literal bytes; each becomes one packet of `size` bytes (the literal bytes, then
// zeros). A mutation of one record then reorders, re-codes or resizes one packet, which the raw
// form cannot do without rewriting the headers around it. fuzz/action_seeds.py writes the
// script seeds.
#include <cstdint>
#include <cstring>

#include "counting/ChannelDetectParams.h"
#include "link/Connection.h"
#include "link/Dispatch.h"
#include "link/PacketReader.h"
#include "link/Requests.h"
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

constexpr uint32_t ACTION_BASE = 0x1000;
enum Action : uint32_t {
  PressUpdateSystem,  // payload: the file's size (low 31 bits)
  PressUpdateShell,
  PressCameraParam1,
  PressCameraParam2,
  PressRefreshImage,  // header channel
  PressVideo,         // header channel: recording on or off
  UploadGivenUp,      // the page's inactivity time-out releases its file
  LinkToggled,        // the slot goes down or comes back
  ACTION_COUNT
};

constexpr uint8_t SCRIPT_MARK = 0xA5;
constexpr uint32_t kScriptCodes[] = {1,
                                     2,
                                     4,
                                     6,
                                     8,
                                     9,
                                     10,
                                     11,
                                     12,
                                     13,
                                     14,
                                     15,
                                     16,
                                     17,
                                     18,
                                     19,
                                     20,
                                     21,
                                     22,
                                     24,
                                     25,
                                     26,
                                     27,
                                     28,
                                     41,
                                     51,
                                     254,
                                     0,
                                     ACTION_BASE + PressUpdateSystem,
                                     ACTION_BASE + PressUpdateShell,
                                     ACTION_BASE + PressCameraParam1,
                                     ACTION_BASE + PressCameraParam2,
                                     ACTION_BASE + PressRefreshImage,
                                     ACTION_BASE + PressVideo,
                                     ACTION_BASE + UploadGivenUp,
                                     ACTION_BASE + LinkToggled};
constexpr size_t kScriptCodeCount = sizeof kScriptCodes / sizeof kScriptCodes[0];

// A script's packets together stay below this, so a mutated size costs no more than one large
// picture block and the run keeps its pace.
constexpr size_t kScriptBudget = 1100000;

Bytes expandScript(const uint8_t* d, size_t n) {
  Bytes out;
  while (n >= 6) {
    PacketHeader h;
    h.code = kScriptCodes[d[0] % kScriptCodeCount];
    h.channel = d[1] & 1;
    h.endMark = (d[1] & 2) ? END_MARK : 0;
    h.block = static_cast<int16_t>(d[1] >> 2);
    size_t literal = std::min<size_t>(d[2], n - 6);
    size_t size = std::max<size_t>(literal, d[3] | (d[4] << 8) | (static_cast<size_t>(d[5]) << 16));
    h.length = static_cast<uint32_t>(size);
    size_t at = out.size();
    if (at + HEADER_SIZE + size > kScriptBudget) break;
    out.resize(at + HEADER_SIZE + h.length, 0);
    h.encodeInto(out.data() + at);
    std::memcpy(out.data() + at + HEADER_SIZE, d + 6, std::min<size_t>(literal, h.length));
    d += 6 + literal;
    n -= 6 + literal;
  }
  return out;
}

// A file of any size up to the largest an upload can announce, made up as it is read.
struct MadeUpFile : UploadSource {
  MadeUpFile(int64_t n, uint8_t f) : bytes(n), fill(f) {}
  int64_t size() const override { return bytes; }
  bool read(int64_t offset, uint8_t* out, size_t length) const override {
    if (offset < 0 || offset > bytes || static_cast<int64_t>(length) > bytes - offset) __builtin_trap();
    std::memset(out, fill, length);
    return true;
  }
  int64_t bytes;
  uint8_t fill;
};

std::shared_ptr<const UploadSource> fileOf(ByteView p, uint8_t fill) {
  return std::make_shared<const MadeUpFile>(p.u32(0) & 0x7FFFFFFF, fill);
}

struct Camera : CameraSink {
  void onChannelPicture(int, ByteView frames, const ImageInfo& info) override {
    buildChannelPicture(frames, info.line1Y, info.line2Y);
  }
  void onAuxImage(int, int, ByteView grey, int w, int h) override { buildAuxImage(grey, w, h); }
  void onOverlayFrame(int, ByteView grey, int w, int h, const OverlayHeader& head, int on, int off) override {
    drawOverlayFrame(grey, w, h, head, on, off);
  }
  bool onFrameCycleNotice(int channel) override { return (channel == 0 || channel == 1) && recording[channel]; }
  bool recording[2] = {false, false};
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
  void reset() {
    uploads().release(uploads().current());
    camera_.recording[0] = camera_.recording[1] = false;
  }
  StatusSink status_;
  MaintenanceSink maintenance_;
  Camera camera_;
  Records records_;
  Settings settings_;
  StatusSink& status() override { return status_; }
  MaintenanceSink& maintenance() override { return maintenance_; }
  CameraSink& camera() override { return camera_; }
  RecordSink& records() override { return records_; }
  SettingsSink& settings() override { return settings_; }
};

// What the page does on the UI thread for the operator's action; the link's state is not touched.
void act(uint32_t action, const PacketHeader& h, ByteView p, Page& page, FuzzSlot& slot) {
  int channel = h.channel & 1;
  switch (action) {
    case PressUpdateSystem:
    case PressUpdateShell:
    case PressCameraParam1:
    case PressCameraParam2: {
      // As the buttons do: refused while an upload holds the device, else claimed, then announced.
      static const UploadKind kinds[] = {UploadKind::System, UploadKind::Script, UploadKind::CameraParamCh1,
                                         UploadKind::CameraParamCh2};
      UploadKind kind = kinds[action - PressUpdateSystem];
      auto file = fileOf(p, kind == UploadKind::System || kind == UploadKind::Script ? 0x22 : 0x11);
      auto length = static_cast<int32_t>(file->size());
      if (slot.connected.load() == 1 && page.uploads().claim(kind, std::move(file)) != 0)
        sendUploadAnnounce(slot, static_cast<uint32_t>(kind), length);
      break;
    }
    case PressRefreshImage:
      if (slot.connected.load() == 1) requestPicture(slot, CMD_CHANNEL_PICTURE, static_cast<int16_t>(channel));
      break;
    case PressVideo:
      page.camera_.recording[channel] = !page.camera_.recording[channel];
      if (page.camera_.recording[channel] && slot.connected.load() == 1)
        requestPicture(slot, CMD_OVERLAY_FRAME, static_cast<int16_t>(channel));
      break;
    case UploadGivenUp:
      page.uploads().release(page.uploads().current());
      break;
    case LinkToggled:
      slot.connected = slot.connected.load() == 1 ? -1 : 1;
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes script;
  if (size > 0 && data[0] == SCRIPT_MARK) {
    if (size < 3) return 0;
    script = expandScript(data + 3, size - 3);
    script.insert(script.begin(), data + 1, data + 3);
    data = script.data();
    size = script.size();
  }
  if (size < 2) return 0;
  uint32_t seed = data[0] | (data[1] << 8);
  const uint8_t* stream = data + 2;
  size_t left = size - 2;
  static FuzzSlot slot;  // one slot for the process: its thread machinery is never started here
  static Page page;
  static Timings timings;
  Connection conn(slot, page, -1, timings);
  page.reset();
  slot.connected = 1;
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
  while (!conn.dropped && reader.next() == PacketReader::Result::Packet) {
    const PacketHeader& h = reader.header();
    if (h.code >= ACTION_BASE && h.code < ACTION_BASE + ACTION_COUNT)
      act(h.code - ACTION_BASE, h, reader.payload(), page, slot);
    else
      dispatchReply(conn, h, reader.payload());
  }
  if (conn.assembly.size() > MAX_REPLY_PAYLOAD) __builtin_trap();
  return 0;
}
