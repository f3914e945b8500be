// The settings records through decode and re-encode, as a page shows them and Set sends them
// back: the bytes a page does not show must come back unchanged, and a second round changes
// nothing. The first byte picks the record.
#include <cstdint>
#include <cstring>

#include "counting/ChannelDetectParams.h"
#include "link/PacketHeader.h"
#include "settings/NetworkParamRecord.h"
#include "settings/ParamRecord.h"

using namespace tarvo;

namespace {

void sameBytes(const uint8_t* a, const uint8_t* b, size_t from, size_t to) {
  if (std::memcmp(a + from, b + from, to - from) != 0) __builtin_trap();
}

void deviceRound(ByteView payload) {
  ParamRecord r = ParamRecord::fromPayload(payload);
  DeviceParams d = DeviceParams::decode(r);
  ParamRecord out = r;
  d.encodeInto(out);
  const uint8_t* a = r.bytes.data();
  const uint8_t* b = out.bytes.data();
  // Not the device page's: the head, 40-43, 286-287 and both channel parts.
  sameBytes(a, b, 0, DeviceParams::CLEAR_TIME);
  sameBytes(a, b, 40, 44);
  sameBytes(a, b, 286, ParamRecord::SIZE);
  // Numbers and carried bytes go back as they came; only texts may lose what follows their zero.
  sameBytes(a, b, DeviceParams::CLEAR_TIME, 40);
  sameBytes(a, b, DeviceParams::RECORD_RESEND, DeviceParams::RESERVED);
  sameBytes(a, b, DeviceParams::G3_ENABLED, DeviceParams::APN);
  sameBytes(a, b, DeviceParams::WIFI_ENABLED, DeviceParams::WIFI_HOTSPOT);
  sameBytes(a, b, DeviceParams::IO, 286);
  if (b[DeviceParams::RESERVED] != 0) __builtin_trap();
  ParamRecord again = out;
  DeviceParams::decode(out).encodeInto(again);
  if (!(again == out)) __builtin_trap();
}

void channelRound(ByteView payload, int channel) {
  ParamRecord r = ParamRecord::fromPayload(payload);
  ChannelDetectParams c = ChannelDetectParams::decode(r, channel);
  ParamRecord out = r;
  c.encodeInto(out, channel);
  const uint8_t* a = r.bytes.data();
  const uint8_t* b = out.bytes.data();
  size_t at = ParamRecord::channelOffset(channel);
  size_t other = ParamRecord::channelOffset(channel == 1 ? 2 : 1);
  sameBytes(a, b, 0, ParamRecord::CH1_OFFSET);  // the device part
  sameBytes(a, b, other, other + ParamRecord::CHANNEL_SIZE);
  // Every field but the point counts is written as read; a count outside 0..slots is cut.
  sameBytes(a, b, at, at + ChannelDetectParams::LINE1_COUNT);
  sameBytes(a, b, at + ChannelDetectParams::LINE1_POINTS, at + ChannelDetectParams::LINE2_COUNT);
  sameBytes(a, b, at + ChannelDetectParams::LINE2_POINTS, at + ParamRecord::CHANNEL_SIZE);
  auto count = [&](const uint8_t* p, size_t off) {
    int32_t v;
    std::memcpy(&v, p + at + off, 4);
    return v;
  };
  auto expect = [](int32_t n, int32_t slots) { return n <= 0 ? 0 : n > slots ? slots : n; };
  if (count(b, ChannelDetectParams::LINE1_COUNT) != expect(count(a, ChannelDetectParams::LINE1_COUNT), 17))
    __builtin_trap();
  if (count(b, ChannelDetectParams::LINE2_COUNT) != expect(count(a, ChannelDetectParams::LINE2_COUNT), 16))
    __builtin_trap();
  ParamRecord again = out;
  ChannelDetectParams::decode(out, channel).encodeInto(again, channel);
  if (!(again == out)) __builtin_trap();
  // The page's own view of the record must not fail on any stored value.
  showChannelParams(c);
}

void networkRound(ByteView payload) {
  NetworkParamRecord n = NetworkParamRecord::decode(payload);
  Bytes first = n.encode();
  if (first.size() != NetworkParamRecord::SIZE) __builtin_trap();
  uint32_t magic;
  std::memcpy(&magic, first.data() + NetworkParamRecord::MAGIC, 4);
  if (magic != PACKET_MAGIC) __builtin_trap();
  NetworkParamRecord back = NetworkParamRecord::decode(ByteView(first));
  if (back.deviceIp != n.deviceIp || back.mask != n.mask || back.gateway != n.gateway || back.serverIp != n.serverIp ||
      back.port != n.port || back.serverPort != n.serverPort || back.ntpServer != n.ntpServer ||
      back.password != n.password || back.deviceName != n.deviceName || back.deviceId != n.deviceId ||
      back.dns != n.dns)
    __builtin_trap();
  if (back.encode() != first) __builtin_trap();
  n.macText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ByteView payload(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      deviceRound(payload);
      break;
    case 1:
      channelRound(payload, 1);
      break;
    case 2:
      channelRound(payload, 2);
      break;
    default:
      networkRound(payload);
      break;
  }
  return 0;
}
