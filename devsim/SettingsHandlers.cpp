// The network and parameter records, and the test commands received.
#include "devsim/SimDevice.h"
#include "settings/NetworkParamRecord.h"
#include "settings/ParamRecord.h"

namespace tarvo::sim {

namespace {

// One channel's detection part: the lines across the doorway, at 352 x 288.
void seedChannel(Bytes& b, size_t p, int32_t line1, int32_t line2, int32_t noise) {
  // Offsets count from `p`, the start of the channel's part, so both channels share one layout.
  // Bytes not written here keep what the record already held.
  put<int32_t>(b, p + 0, 2);      // install altitude
  put<int32_t>(b, p + 4, noise);  // noise filter
  put<int32_t>(b, p + 8, 12);     // left, right, top, bottom limits
  put<int32_t>(b, p + 12, 340);
  put<int32_t>(b, p + 16, 16);
  put<int32_t>(b, p + 20, 272);
  put<int32_t>(b, p + 24, 1);    // counting on
  put<int32_t>(b, p + 28, 0);    // up-in, down-out
  put<int32_t>(b, p + 32, 3);    // door delay
  put<int32_t>(b, p + 36, 1);    // filter height 80 cm
  put<int32_t>(b, p + 40, 0);    // counter type
  put<float>(b, p + 44, 25.0f);  // sensitivity
  // Each line's height is stored twice, here and in the point lists below, and the two must agree.
  put<int32_t>(b, p + 48, line1);
  put<int32_t>(b, p + 52, line2);
  put<int32_t>(b, p + 56, 40);            // head size filter
  put<int32_t>(b, p + 60, 18);            // foreground threshold
  put<uint32_t>(b, p + 64, 0x00010203u);  // bytes the pages carry back unread
  put<int32_t>(b, p + 68, 1);             // direction value
  // A point count, then x and y pairs: for channel 1 the points are (0, 110) and (351, 110), the
  // first and last column of a view 352 wide.
  put<int32_t>(b, p + 72, 2);             // line 1: two points across the view
  put<int16_t>(b, p + 76, 0);
  put<int16_t>(b, p + 78, static_cast<int16_t>(line1));
  put<int16_t>(b, p + 80, 351);
  put<int16_t>(b, p + 82, static_cast<int16_t>(line1));
  put<int32_t>(b, p + 144, 2);  // line 2
  put<int16_t>(b, p + 148, 0);
  put<int16_t>(b, p + 150, static_cast<int16_t>(line2));
  put<int16_t>(b, p + 152, 351);
  put<int16_t>(b, p + 154, static_cast<int16_t>(line2));
}

}  // namespace

Bytes seededNetworkRecord() {
  NetworkParamRecord n;
  n.deviceIp = 0xC0A801FE;  // 192.168.1.254
  n.mask = 0xFFFFFF00;
  n.gateway = 0xC0A80101;
  n.port = 9011;
  n.ntpServer = "pool.ntp.org";
  n.password = "tarvo-admin";
  n.deviceName = "TARVO-BUS-0417";
  n.serverIp = 0x0A141E28;  // 10.20.30.40
  n.serverPort = 8080;
  n.deviceId = "BUS0417";
  n.dns = "8.8.8.8";
  Bytes b = n.encode();
  // Written over the encoded bytes, so it has to follow encode().
  const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  for (size_t i = 0; i < 6; ++i) b[NetworkParamRecord::MAC + i] = mac[i];
  return b;
}

// Parses into a local array and touches the record only once both texts have passed, which is what
// leaves it unchanged on failure. The ID must be shorter than its field, so at least one zero byte
// ends it. No lock is taken here.
bool SettingsSim::setIdentity(const std::string& macText, const std::string& deviceId) {
  uint8_t mac[6];
  if (macText.size() != 17 || deviceId.size() >= NetworkParamRecord::TEXT_WIDTH) return false;
  for (size_t i = 0; i < 6; ++i) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      // Setting bit 0x20 turns upper case into lower: 'B' (0x42) becomes 'b' (0x62) and yields 11.
      c = static_cast<char>(c | 0x20);
      return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    // Byte `i` starts at character 3 * i, so the last pair sits at 15 and 16 with no separator
    // after it. Either '-' or ':' is accepted at each gap, even mixed. "1a" gives 1 << 4 | 10 =
    // 0x1A.
    int hi = nibble(macText[i * 3]), lo = nibble(macText[i * 3 + 1]);
    if (hi < 0 || lo < 0 || (i < 5 && macText[i * 3 + 2] != '-' && macText[i * 3 + 2] != ':')) return false;
    mac[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  std::memcpy(network.data() + NetworkParamRecord::MAC, mac, 6);
  // Clears the whole field first. Otherwise "BUS9" written over "BUS0417" would read "BUS9417".
  std::memset(network.data() + NetworkParamRecord::DEVICE_ID, 0, NetworkParamRecord::TEXT_WIDTH);
  std::memcpy(network.data() + NetworkParamRecord::DEVICE_ID, deviceId.data(), deviceId.size());
  return true;
}

Bytes seededParamRecord() {
  ParamRecord r;
  // The head of the record belongs to the device; the client must hand it back unchanged.
  for (size_t i = 0; i < 32; ++i) r.bytes[i] = static_cast<uint8_t>(0xA0 + i);
  // These raw bytes go in before encodeInto(), so wherever a parameter shares a position, the
  // parameter wins.
  r.bytes[40] = 0x11, r.bytes[41] = 0x22, r.bytes[42] = 0x33, r.bytes[43] = 0x44;
  r.bytes[286] = 0x5A, r.bytes[287] = 0xA5;
  r.bytes[712] = 0xDE, r.bytes[713] = 0xAD, r.bytes[714] = 0xBE, r.bytes[715] = 0xEF;
  DeviceParams d;
  d.clearTime = 3;
  d.alarmNumber = 65;
  d.recordResend = 1;
  d.hiddenSwitch = 1;
  d.shutdownReset = 0;
  d.externalChannel = 3;
  d.internalChannel = 0;
  d.serialResponse = 1;
  d.combinationSize = 2;
  d.g3Enabled = 1;
  d.apn = "internet.movistar.es";
  d.g3User = "movistar";
  d.g3Password = "movistar";
  d.wifiEnabled = 1;
  d.wifiHotspot = "TARVO-DEPOT";
  d.wifiPassword = "depot-2026";
  d.io[0] = {1, 0, 0};
  d.io[1] = {1, 1, 1};
  d.io[2] = {0, 4, 0};
  d.io[3] = {0, 4, 0};
  d.rs232Speed = 3;
  d.rs485Speed = 1;
  d.deviceAddress = 7;
  d.utcOffset = -5;
  d.syncTime = 60;
  d.carried282 = 2;
  d.carried283 = 9;
  d.powerDelay = 30;
  d.carried285 = 4;
  d.encodeInto(r);
  Bytes b = r.toBytes();
  // seedChannel() works on the plain bytes, hence after toBytes(). The two channels get different
  // lines and noise values, so a mix-up between them shows.
  seedChannel(b, ParamRecord::CH1_OFFSET, 110, 190, 200);
  seedChannel(b, ParamRecord::CH2_OFFSET, 100, 200, 180);
  return b;
}

namespace {

Bytes resultWord(int32_t v) {
  Bytes b(4);
  put<int32_t>(b, 0, v);
  return b;
}

// Keeps the first `size` bytes of a Set; a short one leaves the rest as it was.
void store(Bytes& into, ByteView p) {
  // The record never changes size: bytes beyond its end are dropped, and a Set of 10 bytes
  // replaces only bytes 0 to 9. The size check keeps memcpy from being handed a null pointer by an
  // empty payload.
  if (p.size > 0) std::memcpy(into.data(), p.data, std::min(into.size(), p.size));
}

LinkAction recordTest(SimDevice& d, const PacketHeader& h, ByteView p, std::vector<Reply>&) {
  // Copies the payload, since the view does not own its bytes, and pushes no reply.
  d.settings.tests.push_back({h.code, Bytes(p.data, p.data + p.size)});
  return {};
}

}  // namespace

// The handlers capture nothing and work on the device passed in, because one table serves every
// device. They run with the device's mutex already held by handle(), so they must not lock it.
void installSettingsHandlers(SimDevice::HandlerTable& t) {
  t[CMD_SET_NETWORK] = [](SimDevice& d, const PacketHeader&, ByteView p, std::vector<Reply>& out) {
    uint8_t mac[6];
    // The client sends the whole record, MAC field included, so the device's MAC is saved before
    // the copy and put back after it. The record is stored whatever `setResult` says; that value
    // only shapes the reply.
    std::memcpy(mac, d.settings.network.data() + NetworkParamRecord::MAC, 6);
    store(d.settings.network, p);
    std::memcpy(d.settings.network.data() + NetworkParamRecord::MAC, mac, 6);  // the MAC is the device's own
    d.settings.networkSets++;
    out.push_back({d.reply(CMD_SET_NETWORK, resultWord(d.settings.setResult))});
    return LinkAction{};
  };
  t[CMD_GET_NETWORK] = [](SimDevice& d, const PacketHeader&, ByteView, std::vector<Reply>& out) {
    // With no reply pushed, the client hears nothing unless some earlier reply happens to be due.
    if (d.settings.answerNetwork) out.push_back({d.reply(CMD_GET_NETWORK, d.settings.network)});
    return LinkAction{};
  };
  t[CMD_SET_PARAMS] = [](SimDevice& d, const PacketHeader&, ByteView p, std::vector<Reply>& out) {
    // Unlike the network record, nothing is put back here: if the client alters the head bytes,
    // the stored record shows it.
    store(d.settings.params, p);
    d.settings.paramSets++;
    out.push_back({d.reply(CMD_SET_PARAMS, resultWord(d.settings.setResult))});
    return LinkAction{};
  };
  t[CMD_GET_PARAMS] = [](SimDevice& d, const PacketHeader&, ByteView, std::vector<Reply>& out) {
    out.push_back({d.reply(CMD_GET_PARAMS, d.settings.params)});
    return LinkAction{};
  };
  // One function serves all these codes; the stored `code` tells the commands apart.
  for (uint32_t code : {CMD_TEST_29, CMD_TEST_30, CMD_TEST_31, CMD_TEST_32, CMD_TEST_33, CMD_TEST_34, CMD_TEST_35,
                        CMD_TEST_36, CMD_TEST_39, CMD_TEST_50})
    t[code] = recordTest;
}

}  // namespace tarvo::sim
