/*
 * Holds the program's shared parameter record and converts its device part to and from typed
 * values. The kDevice table serves both directions; encodeInto writes over an existing record, so
 * bytes the table does not name survive. Operator input goes through takeDeviceForm, which fills a
 * copy and stores it only after the last check. The result then reaches the shared record through
 * encodeInto.
 */
#include "settings/ParamRecord.h"

#include <cstring>
#include <tuple>

#include "app/Texts.h"
#include "link/WireFields.h"
#include "settings/FieldChecks.h"

namespace tarvo {

// Change a part through update, not get followed by replace, or a reply arriving in between would
// be overwritten.
SharedParamRecord g_paramRecord;

ParamRecord ParamRecord::fromPayload(ByteView p) {
  ParamRecord r;
  // The test keeps a null pointer away from memcpy. A 700-byte payload leaves bytes 700 to 715
  // zero, and anything past 716 is ignored.
  if (p.data && p.size) std::memcpy(r.bytes.data(), p.data, std::min(p.size, SIZE));
  return r;
}

void ParamRecord::setChannelPart(int channel, ByteView part) {
  uint8_t* dst = bytes.data() + channelOffset(channel);
  // Cleared first so that a short part leaves no old bytes behind it. `part` must therefore not
  // view this same channel of this record, or it would be wiped before the copy.
  std::memset(dst, 0, CHANNEL_SIZE);
  if (part.data && part.size) std::memcpy(dst, part.data, std::min(part.size, CHANNEL_SIZE));
}

namespace {

using namespace wire;
using D = DeviceParams;

// Three bytes per input: input n starts at 260 + 3n, so the fourth ends at 271, just before the
// RS232 speed.
constexpr auto kIo = layout<D::Io>(3, i8(0, &D::Io::mode), i8(1, &D::Io::function), i8(2, &D::Io::openLevel));

// Byte fields read back as signed 8-bit and are written as their low 8 bits.
constexpr auto kDevice =
    layout<D>(ParamRecord::SIZE, i32(D::CLEAR_TIME, &D::clearTime), i32(D::ALARM_NUMBER, &D::alarmNumber),
              i8(D::RECORD_RESEND, &D::recordResend), i8(D::HIDDEN_SWITCH, &D::hiddenSwitch),
              i8(D::SHUTDOWN_RESET, &D::shutdownReset), i8(D::EXTERNAL, &D::externalChannel),
              i8(D::INTERNAL, &D::internalChannel), i8(D::SERIAL_RESPONSE, &D::serialResponse),
              i8(D::COMBINATION_SIZE, &D::combinationSize), Fixed<D, uint8_t>{D::RESERVED, 0},
              i32(D::G3_ENABLED, &D::g3Enabled), text(D::APN, D::TEXT_WIDTH, &D::apn, Fit::Terminated),
              text(D::G3_USER, D::TEXT_WIDTH, &D::g3User, Fit::Terminated),
              text(D::G3_PASSWORD, D::TEXT_WIDTH, &D::g3Password, Fit::Terminated),
              i32(D::WIFI_ENABLED, &D::wifiEnabled),
              text(D::WIFI_HOTSPOT, D::TEXT_WIDTH, &D::wifiHotspot, Fit::Terminated),
              text(D::WIFI_PASSWORD, D::TEXT_WIDTH, &D::wifiPassword, Fit::Terminated), each(D::IO, 3, &D::io, kIo),
              i16(D::RS232, &D::rs232Speed), i16(D::RS485, &D::rs485Speed), i32(D::DEVICE_ADDRESS, &D::deviceAddress),
              i8(D::UTC_OFFSET, &D::utcOffset), i8(D::SYNC_TIME, &D::syncTime), i8(D::CARRIED_282, &D::carried282),
              i8(D::CARRIED_283, &D::carried283), i8(D::POWER_DELAY, &D::powerDelay),
              i8(D::CARRIED_285, &D::carried285));

}  // namespace

DeviceParams DeviceParams::decode(const ParamRecord& rec) { return kDevice.decode(rec.view()); }

// Values are narrowed on the way out: a UTC offset of -5 is written as 0xFB and reads back as -5.
void DeviceParams::encodeInto(ParamRecord& r) const { kDevice.writeAt(r.bytes.data(), 0, *this); }

// Both passwords share one caption, so a message alone does not tell them apart; the DeviceField
// returned with it does.
const char* deviceFieldCaption(DeviceField f) {
  switch (f) {
    case DeviceField::Apn:
      return "APN:";
    case DeviceField::G3User:
      return pickText("Usuario:", "用户名:", "User name:");
    case DeviceField::G3Password:
      return pickText("Contrasena:", "密码:", "Password:");
    case DeviceField::WifiHotspot:
      return pickText("WIFI Hotspot:", "WIFI热点:", "WIFI Hotspot:");
    case DeviceField::WifiPassword:
      return pickText("Contrasena:", "密码:", "Password:");
    default:
      return "";
  }
}

std::string checkDataChannels(int external, int internal) {
  // Two lists without a selection, -1 and -1, count as equal too.
  if (external != internal) return {};
  return pickText("Configuración de las comm de datos error!", "数据通信配置错!", "Data comm configure set error!");
}

DeviceCheck checkDeviceSet(const DeviceForm& f, DeviceParams& stored) {
  // A clash returns before the form is taken, so `stored` is untouched.
  if (auto m = checkDataChannels(f.external, f.internal); !m.empty()) return {DeviceField::DataChannels, m};
  return takeDeviceForm(f, stored);
}

DeviceCheck takeDeviceForm(const DeviceForm& f, DeviceParams& stored) {
  // Work on a copy: a failure halfway leaves `stored` whole, and fields the form lacks, such as
  // hiddenSwitch and the carried bytes, come through unchanged.
  DeviceParams d = stored;
  struct Number {
    DeviceField field;
    const std::string& text;
    int64_t min, max;
    int32_t* out;
  };
  // checkInteger writes an int32_t, while these four fields are plain int, so they pass through
  // locals.
  int32_t syncTime = 0, powerDelay = 0, utc = 0, combination = 0;
  // The order of the rows decides which message appears first when several values are wrong. Only
  // the device address has a narrower range: 255 passes, 256 is refused.
  const Number numbers[] = {
      {DeviceField::AlarmNumber, f.alarmNumber, INT32_MIN, INT32_MAX, &d.alarmNumber},
      {DeviceField::SyncTime, f.syncTime, INT32_MIN, INT32_MAX, &syncTime},
      {DeviceField::PowerDelay, f.powerDelay, INT32_MIN, INT32_MAX, &powerDelay},
      {DeviceField::UtcOffset, f.utcOffset, INT32_MIN, INT32_MAX, &utc},
      {DeviceField::DeviceAddress, f.deviceAddress, 0, 255, &d.deviceAddress},
      {DeviceField::CombinationSize, f.combinationSize, INT32_MIN, INT32_MAX, &combination},
  };
  for (const Number& n : numbers)
    if (auto m = checkInteger(n.text, n.min, n.max, *n.out); !m.empty()) return {n.field, m};
  // Each row refers to the form's text and to the copy's bytes, so a text that passes lands in `d`
  // directly.
  const std::tuple<DeviceField, const std::string&, std::string&> texts[] = {
      {DeviceField::Apn, f.apn, d.apn},
      {DeviceField::G3User, f.g3User, d.g3User},
      {DeviceField::G3Password, f.g3Password, d.g3Password},
      {DeviceField::WifiHotspot, f.wifiHotspot, d.wifiHotspot},
      {DeviceField::WifiPassword, f.wifiPassword, d.wifiPassword},
  };
  // The bytes already in `value` serve as the received ones. An edited text has 39 bytes of GBK:
  // 19 two-byte characters (38) fit, 20 (40) do not.
  for (const auto& [field, shown, value] : texts)
    if (auto m = takeDeviceText(deviceFieldCaption(field), shown, value, DeviceParams::TEXT_WIDTH, TextRoom::EndingZero,
                                value);
        !m.empty())
      return {field, m};

  d.syncTime = syncTime;
  d.powerDelay = powerDelay;
  d.utcOffset = utc;
  d.combinationSize = combination;
  d.rs232Speed = f.rs232;
  d.rs485Speed = f.rs485;
  // The list position is the hour itself, 0 to 23, with 24 for none.
  d.clearTime = f.clearTime;
  d.externalChannel = f.external;
  d.internalChannel = f.internal;
  for (int n = 0; n < 4; ++n) d.io[n] = {f.ioMode[n], f.ioFunction[n], f.ioOpenLevel[n]};
  d.recordResend = f.recordResend;
  d.serialResponse = f.serialResponse;
  d.shutdownReset = f.shutdownReset;
  d.g3Enabled = f.g3Enabled;
  d.wifiEnabled = f.wifiEnabled;
  // The only write to `stored`, made once every check has passed.
  stored = d;
  return {};
}

const char* paramSetSucceededText() {
  return pickText("Dectar exito de parametros", "检测参数设置成功.", "Detect parameter set succeed.");
}

}  // namespace tarvo
