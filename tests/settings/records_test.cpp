// Byte layouts of the network record and the device part of the parameter record,
// and the checks their pages run before Set sends anything.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "../support/LanguageGuard.h"
#include "app/Texts.h"
#include "link/DeviceText.h"
#include "settings/NetworkParamRecord.h"
#include "settings/ParamRecord.h"

using namespace tarvo;

namespace {

// Copies the characters without an ending zero and checks no bounds. In a zeroed buffer a short
// text still ends in a zero, while a text as long as its field gets none, which the full-field
// test needs.
void write(Bytes& b, size_t offset, const char* text) { std::memcpy(b.data() + offset, text, std::strlen(text)); }
// offset moves along with the bytes, so the list lands in consecutive places starting at the given
// one.
void write(Bytes& b, size_t offset, std::initializer_list<uint8_t> bytes) {
  for (uint8_t v : bytes) b[offset++] = v;
}
// from + n must not go past the end of b, since the iterators are not checked.
Bytes slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

struct English : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
  void SetUp() override { setLanguageId(2); }
};

// ---------- network record ----------

Bytes networkReply() {
  // A network reply is 300 bytes long. Texts are zero-filled to the width of their field and ports
  // are little-endian in four bytes: 0x33, 0x23 is 0x2333 = 9011.
  Bytes v(300, 0);
  write(v, 0, "192.168.1.254");
  write(v, 16, "255.255.255.0");
  write(v, 32, "192.168.1.1");
  write(v, 48, {0x33, 0x23, 0x00, 0x00});  // 9011
  write(v, 52, "pool.ntp.org");
  write(v, 84, "s3cret");
  write(v, 116, "TARVO-BUS-0417");
  write(v, 180, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
  write(v, 186, {0x77, 0x77, 0x77});  // unused bytes the client never reads
  write(v, 212, "10.20.30.40");
  write(v, 228, {0x90, 0x1F, 0x00, 0x00});  // 8080
  write(v, 232, "BUS0417");
  write(v, 264, "8.8.8.8");
  write(v, 296, {0x68, 0xCA, 0x00, 0x00});
  return v;
}

TEST(NetworkRecord, DecodesEveryFieldAtItsOffset) {
  NetworkParamRecord r = NetworkParamRecord::decode(networkReply());
  EXPECT_EQ(r.deviceIp, 0xC0A801FEu);
  EXPECT_EQ(r.mask, 0xFFFFFF00u);
  EXPECT_EQ(r.gateway, 0xC0A80101u);
  EXPECT_EQ(r.port, 9011);
  EXPECT_EQ(r.ntpServer, "pool.ntp.org");
  EXPECT_EQ(r.password, "s3cret");
  EXPECT_EQ(r.deviceName, "TARVO-BUS-0417");
  EXPECT_EQ(r.macText(), "00-1a-2b-3c-4d-5e");
  EXPECT_EQ(r.serverIp, 0x0A141E28u);
  EXPECT_EQ(r.serverPort, 8080);
  EXPECT_EQ(r.deviceId, "BUS0417");
  EXPECT_EQ(r.dns, "8.8.8.8");
}

TEST(NetworkRecord, FullTextsStopAtTheirFieldAndShortRepliesReadZero) {
  Bytes v = networkReply();
  std::string name64(64, 'N');
  write(v, 116, name64.c_str());                        // fills the field, no ending zero
  write(v, 180, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46});  // the MAC right after it is not text
  std::string ntp32(32, 'T');
  write(v, 52, ntp32.c_str());
  NetworkParamRecord r = NetworkParamRecord::decode(v);
  // Decoding must stop at the width of the field and not look for a zero. Otherwise the name would
  // run on into the MAC bytes, which read "ABCDEF" here, and the NTP server into the password.
  EXPECT_EQ(r.deviceName, name64);
  EXPECT_EQ(r.ntpServer, ntp32);
  EXPECT_EQ(r.password, "s3cret");
  EXPECT_EQ(r.macText(), "41-42-43-44-45-46");

  // Two of the port's four bytes are inside the cut, and they alone would already give 9011. A
  // number that is only partly there must read as 0, just like a field that is missing altogether.
  NetworkParamRecord cut = NetworkParamRecord::decode(ByteView(v.data(), 50));  // ends inside the port
  EXPECT_EQ(cut.deviceIp, 0xC0A801FEu);
  EXPECT_EQ(cut.port, 0);
  EXPECT_EQ(cut.deviceName, "");
  EXPECT_EQ(cut.serverPort, 0);
}

TEST(NetworkRecord, SetRecordIsZeroExceptTheFieldsItWrites) {
  NetworkParamRecord r;
  r.deviceIp = 0xC0A801FE;
  r.mask = 0xFFFFFF00;
  r.gateway = 0xC0A80101;
  r.port = 9011;
  r.ntpServer = "pool.ntp.org";
  r.password = "s3cret";
  r.deviceName = std::string(64, 'N');
  r.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};  // shown only: Set sends zero
  r.serverIp = 0;
  r.serverPort = 0;
  r.deviceId = "BUS0417";
  r.dns = "8.8.8.8";

  // The expected bytes are built from zeros, so any byte that encode writes outside the listed
  // fields fails the comparison. The MAC at 180 stays zero although r.mac is set.
  Bytes want(300, 0);
  write(want, 0, "192.168.1.254");
  write(want, 16, "255.255.255.0");
  write(want, 32, "192.168.1.1");
  write(want, 48, {0x33, 0x23, 0x00, 0x00});
  write(want, 52, "pool.ntp.org");
  write(want, 84, "s3cret");
  write(want, 116, std::string(64, 'N').c_str());
  write(want, 212, "0.0.0.0");
  write(want, 232, "BUS0417");
  write(want, 264, "8.8.8.8");
  // No field of the record was set for these bytes; encode supplies them itself.
  write(want, 296, {0x68, 0xCA, 0x00, 0x00});
  EXPECT_EQ(r.encode(), want);
}

TEST(NetworkRecord, AddressTextsParseAsFourNumbersModulo256) {
  // Each part keeps its low 8 bits: 300 - 256 = 44 = 0x2C, and -1 gives 0xFF. Missing parts are 0,
  // a fifth part is ignored, and parsing ends at the first part that is no number, so "1.x.3.4"
  // keeps just the 1.
  const std::pair<const char*, uint32_t> cases[] = {
      {"192.168.1.254", 0xC0A801FE},
      {"0.0.0.1", 0x00000001},
      {"300.1.2.3", 0x2C010203},
      {"10.0", 0x0A000000},
      {"abc", 0},
      {"", 0},
      {"-1.2.3.4", 0xFF020304},
      {"1.2.3.4.5", 0x01020304},
      {"1.x.3.4", 0x01000000},
      {" 7. 8. 9. 10", 0x0708090A},
  };
  for (auto& [text, want] : cases) EXPECT_EQ(parseAddressText(text), want) << text;
  EXPECT_EQ(addressText(0xC0A801FE), "192.168.1.254");
  EXPECT_EQ(addressText(0), "0.0.0.0");
}

// ---------- network checks ----------

NetworkForm goodForm() {
  // Passes every check as it stands, so a case in the table needs to change only the fields it is
  // about. The ports are strings because the form holds what was typed.
  NetworkForm f;
  f.deviceIp = 0xC0A801FE;
  f.mask = 0xFFFFFF00;
  f.gateway = 0xC0A80101;
  f.serverIp = 0;  // 0.0.0.0 and port 0 go out unchecked
  f.port = "9011";
  f.serverPort = "0";
  f.deviceName = "bus";
  return f;
}

struct NetworkCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*edit)(NetworkForm&);
  const char* message;  // "" = accepted
  // Expected to be true when the text of a single field is refused: no integer, outside 0 to
  // 65535, too long, or with a character the device cannot store. The address errors and the lower
  // port bound of 1024 leave it false.
  bool fieldValidation;
};

// The cases with two mistakes fix the order of the checks. Field texts come first, then address,
// mask, gateway, and last the rule that the port must be at least 1024. Changing that order
// changes which message the operator sees.
const NetworkCase kNetworkCases[] = {
    {"valid", [](NetworkForm&) {}, "", false},
    {"ip zero", [](NetworkForm& f) { f.deviceIp = 0; }, "IP Error", false},
    {"ip 0.0.0.1", [](NetworkForm& f) { f.deviceIp = 1; }, "", false},
    {"ip before mask",
     [](NetworkForm& f) {
       f.deviceIp = 0;
       f.mask = 0;
     },
     "IP Error", false},
    {"mask zero", [](NetworkForm& f) { f.mask = 0; }, "Mask IP Error", false},
    {"mask before gateway",
     [](NetworkForm& f) {
       f.mask = 0;
       f.gateway = 0;
     },
     "Mask IP Error", false},
    {"gateway zero", [](NetworkForm& f) { f.gateway = 0; }, "Gatway Error", false},
    {"gateway before port",
     [](NetworkForm& f) {
       // 1023 lies within 0 to 65535 and passes the field check, so both remaining errors belong
       // to the later checks, where the gateway comes before the port.
       f.gateway = 0;
       f.port = "1023";
     },
     "Gatway Error", false},
    {"port 1023", [](NetworkForm& f) { f.port = "1023"; }, "Port Error", false},
    {"port 1024", [](NetworkForm& f) { f.port = "1024"; }, "", false},
    {"port 65535", [](NetworkForm& f) { f.port = "65535"; }, "", false},
    {"port 0", [](NetworkForm& f) { f.port = "0"; }, "Port Error", false},
    {"port 65536", [](NetworkForm& f) { f.port = "65536"; }, "Please enter an integer between 0 and 65535.", true},
    {"port limit before ip",
     [](NetworkForm& f) {
       // 65536 already fails as a field text, so it is reported although the address is zero as
       // well.
       f.port = "65536";
       f.deviceIp = 0;
     },
     "Please enter an integer between 0 and 65535.", true},
    {"port letters", [](NetworkForm& f) { f.port = "90a1"; }, "Please enter an integer.", true},
    {"port empty", [](NetworkForm& f) { f.port = ""; }, "Please enter an integer.", true},
    {"server port 65535", [](NetworkForm& f) { f.serverPort = "65535"; }, "", false},
    {"server port 65536", [](NetworkForm& f) { f.serverPort = "65536"; },
     "Please enter an integer between 0 and 65535.", true},
    {"server port -1", [](NetworkForm& f) { f.serverPort = "-1"; }, "Please enter an integer between 0 and 65535.",
     true},
    {"name 64", [](NetworkForm& f) { f.deviceName = std::string(64, 'n'); }, "", false},
    {"name 65", [](NetworkForm& f) { f.deviceName = std::string(65, 'n'); },
     "Device Name: enter no more than 64 bytes (a Chinese character takes 2).", true},
    // Lengths are device bytes: a Chinese character takes two of them.
    {"name 32 chinese",
     [](NetworkForm& f) {
       // Emptied first, because "bus" would take 3 of the 64 bytes. 32 characters of 2 bytes fill
       // the field exactly, although the same text is 96 bytes long in UTF-8.
       f.deviceName = "";
       for (int i = 0; i < 32; ++i) f.deviceName += "车";
     },
     "", false},
    {"name 33 chinese",
     [](NetworkForm& f) {
       // Appended to "bus", which makes 3 + 33 * 2 = 69 bytes.
       for (int i = 0; i < 33; ++i) f.deviceName += "车";
     },
     "Device Name: enter no more than 64 bytes (a Chinese character takes 2).", true},
    {"name with a character GBK lacks", [](NetworkForm& f) { f.deviceName = "bus \xF0\x9F\x98\x80 2"; },
     "Device Name: the device cannot store the character \"\xF0\x9F\x98\x80\"; type another in its place.", true},
    {"dns 32", [](NetworkForm& f) { f.dns = std::string(32, 'd'); }, "", false},
    {"dns 33", [](NetworkForm& f) { f.dns = std::string(33, 'd'); },
     "DNS: enter no more than 32 bytes (a Chinese character takes 2).", true},
    {"device id 33", [](NetworkForm& f) { f.deviceId = std::string(33, 'i'); },
     "Device ID: enter no more than 32 bytes (a Chinese character takes 2).", true},
    {"device id with an enye",
     [](NetworkForm& f) {
       // The literal is split because the letter a is a hex digit and would be read as part of the
       // \xB1 escape.
       f.deviceId =
           "Espa\xC3\xB1"
           "a";
     },
     "Device ID: the device cannot store the character \"\xC3\xB1\"; type another in its place.", true},
    {"ntp 33", [](NetworkForm& f) { f.ntpServer = std::string(33, 't'); },
     "NTP Server IP: enter no more than 32 bytes (a Chinese character takes 2).", true},
    {"blank page",
     [](NetworkForm& f) {
       // Port 0 would be refused too, but the zero address is found first.
       f = NetworkForm{};
       f.port = "0";
       f.serverPort = "0";
     },
     "IP Error", false},
};

// English already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
struct NetworkChecks : English, ::testing::WithParamInterface<NetworkCase> {};

TEST_P(NetworkChecks, MessageInOrder) {
  NetworkForm f = goodForm();
  GetParam().edit(f);
  // checkNetworkSet fills this record when the form is accepted; the comparisons below read it
  // only then.
  NetworkParamRecord stored;
  NetworkCheck c = checkNetworkSet(f, stored);
  EXPECT_EQ(c.message, GetParam().message);
  EXPECT_EQ(c.fieldValidation, GetParam().fieldValidation);
  if (c.ok()) {
    EXPECT_EQ(stored.deviceIp, f.deviceIp);
    EXPECT_EQ(stored.serverIp, f.serverIp);
    // Comparing as text works because the ports in the accepted cases are plain decimals without
    // leading zeros.
    EXPECT_EQ(std::to_string(stored.port), f.port);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, NetworkChecks, ::testing::ValuesIn(kNetworkCases), [](const auto& info) {
  // gtest allows only letters, digits and underscores in these names, so "server port -1" becomes
  // "server_port__1". Two case names that differ only in other characters would collide.
  std::string n = info.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST(NetworkChecksLanguages, SpanishAndChineseTexts) {
  const tarvo::testing::LanguageGuard language;
  NetworkForm f = goodForm();
  f.port = "1023";
  NetworkParamRecord stored;
  setLanguageId(0);
  EXPECT_EQ(checkNetworkSet(f, stored).message, "Error de Puerto");
  setLanguageId(1);
  EXPECT_EQ(checkNetworkSet(f, stored).message, "端口范围必须在1024~65535");
  // The port is still 1023, so this also shows that the gateway error wins over the port error in
  // another language.
  f.gateway = 0;
  EXPECT_EQ(checkNetworkSet(f, stored).message, "网关设置有误");
}

// ---------- parameter record, device part ----------

// A reply as a device sends it, written byte by byte.
Bytes paramReply() {
  // The whole parameter record is 716 bytes: the device part up to 287, then the two channel parts
  // from 288 on. The ranges filled with running values make a byte that is lost or moved show up
  // in the comparisons.
  Bytes v(716, 0);
  for (size_t i = 0; i < 32; ++i) v[i] = static_cast<uint8_t>(i + 1);
  write(v, 32, {0x05, 0x00, 0x00, 0x00});  // clear time 5:00
  write(v, 36, {0x2C, 0x01, 0x00, 0x00});  // alarm 300
  write(v, 40, {0xEE, 0xEE, 0xEE, 0xEE});
  write(v, 44, {0x01, 0x7F, 0x01, 0x04, 0x02, 0x01, 0x03, 0x99});  // 44..51 (51 reserved, sent as 0)
  write(v, 52, {0x01, 0x00, 0x00, 0x00});
  write(v, 56, "cmnet");
  write(v, 96, "user");
  write(v, 136, "pw");
  write(v, 176, {0x01, 0x00, 0x00, 0x00});
  write(v, 180, "hot");
  write(v, 220, "wpw");
  write(v, 260, {0x01, 0x02, 0x01, 0x00, 0x03, 0x00, 0x01, 0x04, 0x01, 0x00, 0x00, 0x00});
  write(v, 272, {0x09, 0x00, 0xFF, 0xFF});  // RS232 9 (no such entry), RS485 -1
  write(v, 276, {0xFF, 0x00, 0x00, 0x00});  // address 255
  write(v, 280,
        {0xFB, 0x82, 0x12, 0x34, 0x3C, 0x56, 0xAB, 0xCD});  // UTC -5, sync 130, 282, 283, delay 60, 285, 286-287
  // Only the low 8 bits are kept: 288 * 7 = 2016 gives 224. Neighbouring bytes differ, so a shift
  // by one place is noticed.
  for (size_t i = 288; i < 716; ++i) v[i] = static_cast<uint8_t>(i * 7);
  return v;
}

TEST(ParamRecordDevice, DecodesSignedBytesAndSpeeds) {
  DeviceParams d = DeviceParams::decode(ParamRecord::fromPayload(paramReply()));
  EXPECT_EQ(d.clearTime, 5);
  EXPECT_EQ(d.alarmNumber, 300);
  EXPECT_EQ(d.recordResend, 1);
  EXPECT_EQ(d.hiddenSwitch, 0x7F);
  EXPECT_EQ(d.shutdownReset, 1);
  EXPECT_EQ(d.externalChannel, 4);
  EXPECT_EQ(d.internalChannel, 2);
  EXPECT_EQ(d.serialResponse, 1);
  EXPECT_EQ(d.combinationSize, 3);
  EXPECT_EQ(d.g3Enabled, 1);
  EXPECT_EQ(d.apn, "cmnet");
  EXPECT_EQ(d.g3User, "user");
  EXPECT_EQ(d.g3Password, "pw");
  EXPECT_EQ(d.wifiEnabled, 1);
  EXPECT_EQ(d.wifiHotspot, "hot");
  EXPECT_EQ(d.wifiPassword, "wpw");
  // Each IO takes three bytes in the order mode, function, open level. Bytes 263 to 265 are 0, 3,
  // 0 and form the second row.
  const int io[4][3] = {{1, 2, 1}, {0, 3, 0}, {1, 4, 1}, {0, 0, 0}};
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(d.io[n].mode, io[n][0]) << n;
    EXPECT_EQ(d.io[n].function, io[n][1]) << n;
    EXPECT_EQ(d.io[n].openLevel, io[n][2]) << n;
  }
  EXPECT_EQ(d.rs232Speed, 9);
  EXPECT_EQ(d.rs485Speed, -1);  // signed 16-bit
  // This field is four bytes wide, so a lone 0xFF is 255, while the single bytes at 280 and 281
  // are read as signed: 0xFB is 251 - 256 = -5.
  EXPECT_EQ(d.deviceAddress, 255);
  EXPECT_EQ(d.utcOffset, -5);   // 0xFB
  EXPECT_EQ(d.syncTime, -126);  // 130 comes back negative
  // The carried values are decoded so that encodeInto can write them back; the device checks below
  // show that a Set keeps one of them.
  EXPECT_EQ(d.carried282, 0x12);
  EXPECT_EQ(d.carried283, 0x34);
  EXPECT_EQ(d.powerDelay, 60);
  EXPECT_EQ(d.carried285, 0x56);
}

TEST(ParamRecordDevice, RewritingTheReplyChangesOnlyTheReservedByte) {
  Bytes reply = paramReply();
  ParamRecord r = ParamRecord::fromPayload(reply);
  // Decoding and encoding again must lose nothing. Set sends the whole record, so a field dropped
  // here would change a setting that the operator never touched.
  DeviceParams::decode(r).encodeInto(r);
  Bytes want = reply;
  want[51] = 0;
  EXPECT_EQ(r.toBytes(), want);
}

TEST(ParamRecordDevice, EditedFieldsLandAtTheirOffsetsAndTheRestStays) {
  Bytes reply = paramReply();
  ParamRecord r = ParamRecord::fromPayload(reply);
  DeviceParams d = DeviceParams::decode(r);
  d.utcOffset = -5;
  // 200 is written as 0xC8 and reads back as 200 - 256 = -56, as checked further down.
  d.syncTime = 200;   // keeps its low 8 bits
  d.rs232Speed = -1;  // no selection
  d.externalChannel = -1;
  d.clearTime = -1;
  d.deviceAddress = 12;
  d.apn = std::string(45, 'a');  // cut to 39 and its ending zero
  d.encodeInto(r);
  Bytes b = r.toBytes();
  EXPECT_EQ(b[280], 0xFB);
  EXPECT_EQ(b[281], 0xC8);
  // -1 becomes all ones in the width of its field: two bytes for the serial speed, one for the
  // external channel, four for the clear time.
  EXPECT_EQ(slice(b, 272, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(b[47], 0xFF);
  EXPECT_EQ(slice(b, 32, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(slice(b, 276, 4), (Bytes{0x0C, 0x00, 0x00, 0x00}));
  EXPECT_EQ(slice(b, 56, 39), Bytes(39, 'a'));
  // The APN field covers 56 to 95, so its last byte stays zero even though 45 characters were
  // given.
  EXPECT_EQ(b[95], 0);
  EXPECT_EQ(DeviceParams::decode(r).syncTime, -56);
  // Untouched: 0-31, 40-43, 45, 282, 283, 285, 286-287 and both channel parts.
  EXPECT_EQ(slice(b, 0, 32), slice(reply, 0, 32));
  EXPECT_EQ(slice(b, 40, 4), slice(reply, 40, 4));
  EXPECT_EQ(b[45], 0x7F);
  EXPECT_EQ(b[282], 0x12);
  EXPECT_EQ(b[283], 0x34);
  EXPECT_EQ(b[285], 0x56);
  EXPECT_EQ(slice(b, 286, 2), (Bytes{0xAB, 0xCD}));
  EXPECT_EQ(slice(b, 288, 428), slice(reply, 288, 428));
}

TEST(ParamRecordDevice, StartValuesIntoAnEmptyRecord) {
  // The record starts as all zeros, so the comparison shows every default that is not zero. A new
  // or changed default in DeviceParams has to be added to the expected bytes.
  ParamRecord r;
  DeviceParams{}.encodeInto(r);
  Bytes want(716, 0);
  write(want, 32, {0x18, 0x00, 0x00, 0x00});               // clear time 24: none
  write(want, 47, {0x03});                                 // External 485, Internal None
  write(want, 260, {0x01, 0x00, 0x00, 0x01, 0x00, 0x00});  // IO1 and IO2 level mode
  write(want, 272, {0x03, 0x00, 0x03, 0x00});              // 19200 both
  write(want, 281, {0x3C});                                // sync 60
  write(want, 284, {0x3C});                                // power delay 60
  EXPECT_EQ(r.toBytes(), want);
}

TEST(ParamRecordWhole, ShortPayloadIsZeroFilledAndChannelPartsReplaceWhole) {
  Bytes p = {1, 2, 3};
  ParamRecord r = ParamRecord::fromPayload(p);
  EXPECT_EQ(r.bytes[2], 3);
  EXPECT_EQ(r.bytes[3], 0);
  EXPECT_EQ(r.bytes[715], 0);
  // A channel part is 212 bytes long. The first starts at 288, so the second covers 500 to 711,
  // because 288 + 212 = 500. The checks on 499 and 712 show that the neighbouring bytes are left
  // alone.
  Bytes part(212, 0x42);
  r.setChannelPart(2, part);
  EXPECT_EQ(r.bytes[499], 0);
  EXPECT_EQ(r.bytes[500], 0x42);
  EXPECT_EQ(r.bytes[711], 0x42);
  EXPECT_EQ(r.bytes[712], 0);
  EXPECT_EQ(r.channelPart(2).u8(0), 0x42);
  EXPECT_EQ(r.channelPart(1).u8(0), 0);
}

TEST(ParamRecordWhole, UpdatesNeverSeeAHalfReplacedRecord) {
  SharedParamRecord shared;
  ParamRecord a, b;
  // Every byte of a record has the same value, so a record put together from both would show two
  // different values.
  a.bytes.fill(0xAA);
  b.bytes.fill(0x55);
  std::atomic<bool> stop{false};
  // Replaces the shared record without pause while the main thread updates it, which gives the two
  // operations many chances to overlap.
  std::thread replier([&] {
    for (int i = 0; !stop; ++i) shared.replace(i % 2 ? a : b);
  });
  int mixed = 0;
  for (int i = 0; i < 3000; ++i) {
    ParamRecord sent = shared.update([](ParamRecord& r) { DeviceParams{}.encodeInto(r); });
    uint8_t head = sent.bytes[0];
    // These offsets and byte 0 lie outside what encodeInto writes, so in a whole record they must
    // all agree. They are spread from the start to the end so that a copy cut off in the middle is
    // seen.
    for (size_t k : {size_t{31}, size_t{40}, size_t{287}, size_t{288}, size_t{715}})
      if (sent.bytes[k] != head) ++mixed;
  }
  // Must come before join, since the replier loops until it sees the flag.
  stop = true;
  replier.join();
  EXPECT_EQ(mixed, 0);
}

// ---------- device checks ----------

DeviceForm startForm() {
  // Holds the same values as a fresh DeviceParams: both speeds 3, clear time 24, external 3 and
  // internal 0, mode 1 for the first two IOs, and 60 for sync time and power delay. It passes the
  // checks, so a case changes only what it is about.
  DeviceForm f;
  f.rs232 = 3;
  f.rs485 = 3;
  f.clearTime = 24;
  f.external = 3;
  f.internal = 0;
  for (int n = 0; n < 4; ++n) {
    f.ioMode[n] = n < 2 ? 1 : 0;
    f.ioFunction[n] = 0;
    f.ioOpenLevel[n] = 0;
  }
  f.alarmNumber = "0";
  f.syncTime = "60";
  f.powerDelay = "60";
  f.utcOffset = "0";
  f.deviceAddress = "0";
  f.combinationSize = "0";
  return f;
}

const char* kApnLimit =
    "APN: enter no more than 39 bytes (the 40-byte field ends with a zero byte; a Chinese character takes 2).";

struct DeviceCase {
  const char* name;
  void (*edit)(DeviceForm&);
  const char* message;
};

// The refused channel pairs 0/0, 3/3 and -1/-1 each hold two equal choices, while the start pair
// 3/0 passes. The channels are checked before the typed fields, and the alarm number before the
// device address.
const DeviceCase kDeviceCases[] = {
    {"start values", [](DeviceForm&) {}, ""},
    {"both none", [](DeviceForm& f) { f.external = 0; }, "Data comm configure set error!"},
    {"same 485", [](DeviceForm& f) { f.internal = 3; }, "Data comm configure set error!"},
    {"both unselected",
     [](DeviceForm& f) {
       // -1 means that nothing is selected; it is refused here because both sides have it.
       f.external = -1;
       f.internal = -1;
     },
     "Data comm configure set error!"},
    {"channels before fields",
     [](DeviceForm& f) {
       f.internal = 3;
       f.deviceAddress = "256";
     },
     "Data comm configure set error!"},
    {"address 255", [](DeviceForm& f) { f.deviceAddress = "255"; }, ""},
    {"address 256", [](DeviceForm& f) { f.deviceAddress = "256"; }, "Please enter an integer between 0 and 255."},
    {"address -1", [](DeviceForm& f) { f.deviceAddress = "-1"; }, "Please enter an integer between 0 and 255."},
    {"alarm letters", [](DeviceForm& f) { f.alarmNumber = "12x"; }, "Please enter an integer."},
    {"alarm before address",
     [](DeviceForm& f) {
       f.alarmNumber = "";
       f.deviceAddress = "256";
     },
     "Please enter an integer."},
    {"utc negative", [](DeviceForm& f) { f.utcOffset = "-5"; }, ""},
    {"sync above a byte", [](DeviceForm& f) { f.syncTime = "200"; }, ""},
    {"apn 39", [](DeviceForm& f) { f.apn = std::string(39, 'a'); }, ""},
    {"apn 40", [](DeviceForm& f) { f.apn = std::string(40, 'a'); }, kApnLimit},
    {"apn 41", [](DeviceForm& f) { f.apn = std::string(41, 'a'); }, kApnLimit},
    {"apn 20 chinese",
     [](DeviceForm& f) {
       // 20 characters of 2 bytes make 40, one more than the 39 that leave room for the ending
       // zero.
       for (int i = 0; i < 20; ++i) f.apn += "网";
     },
     kApnLimit},
    {"apn 19 chinese and one",
     [](DeviceForm& f) {
       // 19 * 2 + 1 = 39 bytes just fit. The same text takes 58 bytes in UTF-8, so counting the
       // bytes of the form text would refuse it.
       for (int i = 0; i < 19; ++i) f.apn += "网";
       f.apn += "a";
     },
     ""},
    {"wifi password 41", [](DeviceForm& f) { f.wifiPassword = std::string(41, 'w'); },
     "Password: enter no more than 39 bytes (the 40-byte field ends with a zero byte; a Chinese character takes 2)."},
    {"hotspot with a character GBK lacks", [](DeviceForm& f) { f.wifiHotspot = "caf\xC3\xA9 \xE2\x9C\x93"; },
     "WIFI Hotspot: the device cannot store the character \"\xE2\x9C\x93\"; type another in its place."},
};

struct DeviceChecks : English, ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceChecks, MessageInOrderAndStoredOnlyWhenAllPass) {
  DeviceForm f = startForm();
  GetParam().edit(f);
  DeviceParams stored;
  // No case types 99, so a field stored before a later check refuses the form would be noticed.
  stored.deviceAddress = 99;
  // The form has no field for this value, so it must survive both an accepted and a refused Set.
  stored.carried282 = 7;
  DeviceCheck c = checkDeviceSet(f, stored);
  EXPECT_EQ(c.message, GetParam().message);
  EXPECT_EQ(stored.carried282, 7);
  if (c.ok())
    EXPECT_EQ(std::to_string(stored.deviceAddress), f.deviceAddress);
  else
    EXPECT_EQ(stored.deviceAddress, 99);
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceChecks, ::testing::ValuesIn(kDeviceCases), [](const auto& info) {
  // Same name rule as for the network table: whatever is not a letter or digit becomes an
  // underscore.
  std::string n = info.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// ---------- device texts the operator did not edit ----------

// Texts as devices configured elsewhere hold them: not all of them GBK.
struct Received {
  const char* name;
  std::string bytes;
};
const Received kReceived[] = {
    {"latin1", "Caf\xE9"},
    {"ff byte",
     "a\xFF"
     "b"},
    {"gbk", "\xB2\xE2\xCA\xD4"},
    {"gbk lead byte at the end", "x\xB2"},
    {"gbk e acute", "caf\xA8\xA6"},
    {"control", "tab\there"},
};

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(UneditedTexts, GoBackAsTheyCameOnBothPages) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  for (const Received& r : kReceived) {
    SCOPED_TRACE(r.name);
    // The form gets the text as the page shows it. Converting that back is not enough: a lone 0xE9
    // is shown as e with an acute accent, which GBK writes as A8 A6. The check therefore has to
    // recognise an unedited text and keep the stored bytes.
    const std::string shown = deviceToUtf8(r.bytes);
    const size_t n = r.bytes.size();

    NetworkParamRecord net;
    // The record goes into the check holding what the device sent and comes out holding what Set
    // will send, so it must be filled with the received bytes first.
    net.deviceName = net.deviceId = net.dns = net.ntpServer = r.bytes;
    NetworkForm f = goodForm();
    f.port = "9012";  // what the operator changed
    f.deviceName = f.deviceId = f.dns = f.ntpServer = shown;
    ASSERT_TRUE(checkNetworkSet(f, net).ok());
    Bytes sent = net.encode();
    for (size_t offset : {NetworkParamRecord::DEVICE_NAME, NetworkParamRecord::DEVICE_ID, NetworkParamRecord::DNS,
                          NetworkParamRecord::NTP_SERVER}) {
      EXPECT_EQ(slice(sent, offset, n), bytesOf(r.bytes)) << "offset " << offset;
      // The byte after the text must be zero, so nothing from a longer conversion is left behind
      // it.
      EXPECT_EQ(sent[offset + n], 0);
    }

    DeviceParams dev;
    dev.apn = dev.g3User = dev.g3Password = dev.wifiHotspot = dev.wifiPassword = r.bytes;
    DeviceForm d = startForm();
    d.deviceAddress = "12";
    d.apn = d.g3User = d.g3Password = d.wifiHotspot = d.wifiPassword = shown;
    ASSERT_TRUE(checkDeviceSet(d, dev).ok());
    ParamRecord rec;
    dev.encodeInto(rec);
    for (size_t offset : {DeviceParams::APN, DeviceParams::G3_USER, DeviceParams::G3_PASSWORD,
                          DeviceParams::WIFI_HOTSPOT, DeviceParams::WIFI_PASSWORD})
      EXPECT_EQ(slice(rec.toBytes(), offset, n + 1), bytesOf(r.bytes + '\0')) << "offset " << offset;
  }
}

TEST(UneditedTexts, AFullDeviceTextWithoutItsZeroBlocksNoSetAndGoesBackWhole) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  Bytes reply = paramReply();
  std::string full(40, 'A');
  full[7] = '\xE9';
  // Covers all 40 bytes of the field, including the last one, where the ending zero would normally
  // be. The next field follows directly.
  std::memcpy(reply.data() + DeviceParams::APN, full.data(), full.size());
  ParamRecord rec = ParamRecord::fromPayload(reply);
  DeviceParams stored = DeviceParams::decode(rec);
  ASSERT_EQ(stored.apn, full);

  DeviceForm f = startForm();
  f.apn = deviceToUtf8(full);
  // These texts repeat what paramReply holds, so they count as unedited and the UTC offset is the
  // only change.
  f.g3User = "user";
  f.g3Password = "pw";
  f.wifiHotspot = "hot";
  f.wifiPassword = "wpw";
  f.utcOffset = "3";  // the change the operator made
  // The check writes into a copy, so stored keeps the decoded reply for the second half of the
  // test.
  DeviceParams taken = stored;
  // 40 bytes are over the limit of 39 for a typed text, but an unedited text is not measured.
  // Otherwise such a device would refuse every Set, whatever the operator changed.
  ASSERT_EQ(checkDeviceSet(f, taken).message, "");
  taken.encodeInto(rec);
  EXPECT_EQ(slice(rec.toBytes(), DeviceParams::APN, 40), bytesOf(full));
  EXPECT_EQ(rec.bytes[DeviceParams::G3_USER], 'u');  // the next field starts right after, untouched
  EXPECT_EQ(rec.bytes[DeviceParams::UTC_OFFSET], 3);

  // Edited, the same 40 bytes are held to the rule for what the operator types.
  f.apn = std::string(40, 'B');
  // Starts again from the decoded reply, because the first check has already changed the copy.
  taken = stored;
  EXPECT_EQ(checkDeviceSet(f, taken).message, kApnLimit);
  // A refused form leaves the received text in place, so a later Set can still send it back whole.
  EXPECT_EQ(taken.apn, full);
}

TEST(UneditedTexts, RefusalsInEveryLanguage) {
  const tarvo::testing::LanguageGuard language;
  const char* shown =
      "Espa\xC3\xB1"
      "a";  // n with tilde: no GBK character
  struct Row {
    int language;
    const char* message;
  };
  const Row rows[] = {
      {0, "Nombre del equipo: el equipo no puede guardar el carácter «ñ»; escriba otro en su lugar."},
      {1, "设备名称: 设备无法保存字符“ñ”，请改用其他字符。"},
      {2, "Device Name: the device cannot store the character \"ñ\"; type another in its place."},
  };
  for (const Row& r : rows) {
    setLanguageId(r.language);
    NetworkForm f = goodForm();
    f.deviceName = shown;
    NetworkParamRecord stored;
    // Differs from the form text, so the check treats the name as edited and converts it. The
    // refusal must then leave this value as it was.
    stored.deviceName = "old";
    NetworkCheck c = checkNetworkSet(f, stored);
    EXPECT_EQ(c.message, r.message);
    // The result also names the refused field, independent of the language of the message.
    EXPECT_EQ(c.field, NetworkField::DeviceName);
    EXPECT_EQ(stored.deviceName, "old");
  }
  setLanguageId(1);
  // The rest of the start form is valid, so the too long APN is what both messages below are
  // about.
  DeviceForm d = startForm();
  d.apn = std::string(25, 'a') + "测试测试测试测试";  // 41 bytes
  DeviceParams stored;
  EXPECT_EQ(checkDeviceSet(d, stored).message,
            "APN: 请输入不超过 39 个字节（40 字节的字段须以零结尾；一个汉字占 2 个字节）。");
  setLanguageId(0);
  EXPECT_EQ(checkDeviceSet(d, stored).message,
            "APN: introduzca no más de 39 bytes (el campo de 40 bytes termina con un cero; un carácter chino ocupa "
            "2).");
}

TEST(DeviceText, GbkRoundTripAndLengthInDeviceBytes) {
  std::string zh = "测试";
  // value() throws if the text has no GBK form, which would fail the test at this point.
  std::string gbk = utf8ToDevice(zh).value();
  EXPECT_EQ(gbk, std::string("\xB2\xE2\xCA\xD4"));
  EXPECT_EQ(utf8ToDevice("caf\xC3\xA9").value(), "caf\xA8\xA6");
  // Nothing is replaced: a character GBK lacks makes the whole text unfit, and is named.
  std::string unfit;
  EXPECT_FALSE(utf8ToDevice("a\xE2\x9C\x93"
                            "b\xF0\x9F\x98\x80",
                            &unfit)
                   .has_value());
  // The text holds two characters that GBK lacks. The first one is reported, as its complete UTF-8
  // sequence, so a message can show it as it is.
  EXPECT_EQ(unfit, "\xE2\x9C\x93");
  EXPECT_EQ(deviceToUtf8(gbk), zh);
  // ASCII bytes are the same in GBK and UTF-8 and pass through unchanged.
  EXPECT_EQ(deviceToUtf8("plain"), "plain");
  EXPECT_EQ(deviceToUtf8(std::string("a\xFF")), "a\xC3\xBF");  // not GBK: kept as Latin-1
}

}  // namespace
