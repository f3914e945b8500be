/*
 * Reads and writes the device part of the 716-byte parameter record and takes the device page's
 * form into it. DeviceParams::decode turns the bytes into fields, checkDeviceSet or takeDeviceForm
 * replaces those the form covers, and encodeInto puts them back into a record whose other bytes
 * stay. Values the form does not hold, such as hiddenSwitch and the carried bytes, pass through
 * these steps unchanged. The channel parts are handled only as whole blocks of bytes. The
 * functions here take no lock; a caller working on g_paramRecord gets that from SharedParamRecord.
 */
#include "settings/ParamRecord.h"

#include <cstring>
#include <tuple>

#include "app/Texts.h"
#include "settings/FieldChecks.h"

namespace tarvo {

SharedParamRecord g_paramRecord;

ParamRecord ParamRecord::fromPayload(ByteView p) {
  ParamRecord r;
  // The array starts as zeros, so an empty or null payload gives an all-zero record; of 800 bytes
  // only the first 716 are copied.
  if (p.data && p.size) std::memcpy(r.bytes.data(), p.data, std::min(p.size, SIZE));
  return r;
}

// The part must not be a view of the same channel in this record, because those bytes are cleared
// before the copy. Any channel number other than 2 selects channel 1.
void ParamRecord::setChannelPart(int channel, ByteView part) {
  uint8_t* dst = bytes.data() + channelOffset(channel);
  // Cleared first so that a part shorter than 212 bytes leaves zeros behind it, not the end of the
  // previous settings.
  std::memset(dst, 0, CHANNEL_SIZE);
  if (part.data && part.size) std::memcpy(dst, part.data, std::min(part.size, CHANNEL_SIZE));
}

namespace {

// Copies the value in the host's byte order; memcpy is used because the byte array promises no
// alignment for T. The caller must keep offset + sizeof(T) within the record.
template <typename T>
void putAt(ParamRecord& r, size_t offset, T value) {
  std::memcpy(r.bytes.data() + offset, &value, sizeof(T));
}

// Keeps the low eight bits: -1 is stored as 0xFF and -8 as 0xF8, which decode reads back as -1 and
// -8.
void putByte(ParamRecord& r, size_t offset, int value) { r.bytes[offset] = static_cast<uint8_t>(value & 0xFF); }

// Zero-padded; a text as long as the field fills it, a longer one is cut and keeps its ending zero.
void putTerminated(ParamRecord& r, size_t offset, size_t width, const std::string& s) {
  // Clears the whole field first, so a shorter text leaves nothing of a longer one after it.
  std::memset(r.bytes.data() + offset, 0, width);
  // With a width of 40, a text of 40 bytes is copied whole, while one of 45 is cut to 39 and the
  // last byte stays zero.
  std::memcpy(r.bytes.data() + offset, s.data(), s.size() == width ? width : std::min(s.size(), width - 1));
}

}  // namespace

// Each field is replaced by what the record holds, so the member defaults do not survive: an
// all-zero record gives clearTime 0, not 24.
DeviceParams DeviceParams::decode(const ParamRecord& rec) {
  ByteView v = rec.view();
  DeviceParams d;
  d.clearTime = v.i32(CLEAR_TIME);
  d.alarmNumber = v.i32(ALARM_NUMBER);
  d.recordResend = v.i8(RECORD_RESEND);
  d.hiddenSwitch = v.i8(HIDDEN_SWITCH);
  d.shutdownReset = v.i8(SHUTDOWN_RESET);
  d.externalChannel = v.i8(EXTERNAL);
  d.internalChannel = v.i8(INTERNAL);
  d.serialResponse = v.i8(SERIAL_RESPONSE);
  d.combinationSize = v.i8(COMBINATION_SIZE);
  d.g3Enabled = v.i32(G3_ENABLED);
  d.apn = v.text(APN, TEXT_WIDTH);
  d.g3User = v.text(G3_USER, TEXT_WIDTH);
  d.g3Password = v.text(G3_PASSWORD, TEXT_WIDTH);
  d.wifiEnabled = v.i32(WIFI_ENABLED);
  d.wifiHotspot = v.text(WIFI_HOTSPOT, TEXT_WIDTH);
  d.wifiPassword = v.text(WIFI_PASSWORD, TEXT_WIDTH);
  for (size_t n = 0; n < 4; ++n) {
    // Three bytes per input: n = 2 reads its mode at 266, function at 267 and openLevel at 268.
    // The four inputs end at 271, just before RS232.
    d.io[n].mode = v.i8(IO + 3 * n);
    d.io[n].function = v.i8(IO + 3 * n + 1);
    d.io[n].openLevel = v.i8(IO + 3 * n + 2);
  }
  d.rs232Speed = v.i16(RS232);
  d.rs485Speed = v.i16(RS485);
  d.deviceAddress = v.i32(DEVICE_ADDRESS);
  d.utcOffset = v.i8(UTC_OFFSET);
  d.syncTime = v.i8(SYNC_TIME);
  d.carried282 = v.i8(CARRIED_282);
  d.carried283 = v.i8(CARRIED_283);
  d.powerDelay = v.i8(POWER_DELAY);
  d.carried285 = v.i8(CARRIED_285);
  return d;
}

// Must mirror decode field by field; one left out here would keep its old bytes in the record and
// the new value would be lost. Bytes that followed a text's ending zero are not kept by decode and
// come back as zeros.
void DeviceParams::encodeInto(ParamRecord& r) const {
  putAt<int32_t>(r, CLEAR_TIME, clearTime);
  putAt<int32_t>(r, ALARM_NUMBER, alarmNumber);
  putByte(r, RECORD_RESEND, recordResend);
  putByte(r, HIDDEN_SWITCH, hiddenSwitch);
  putByte(r, SHUTDOWN_RESET, shutdownReset);
  putByte(r, EXTERNAL, externalChannel);
  putByte(r, INTERNAL, internalChannel);
  putByte(r, SERIAL_RESPONSE, serialResponse);
  putByte(r, COMBINATION_SIZE, combinationSize);
  putByte(r, RESERVED, 0);
  putAt<int32_t>(r, G3_ENABLED, g3Enabled);
  putTerminated(r, APN, TEXT_WIDTH, apn);
  putTerminated(r, G3_USER, TEXT_WIDTH, g3User);
  putTerminated(r, G3_PASSWORD, TEXT_WIDTH, g3Password);
  putAt<int32_t>(r, WIFI_ENABLED, wifiEnabled);
  putTerminated(r, WIFI_HOTSPOT, TEXT_WIDTH, wifiHotspot);
  putTerminated(r, WIFI_PASSWORD, TEXT_WIDTH, wifiPassword);
  for (size_t n = 0; n < 4; ++n) {
    putByte(r, IO + 3 * n, io[n].mode);
    putByte(r, IO + 3 * n + 1, io[n].function);
    putByte(r, IO + 3 * n + 2, io[n].openLevel);
  }
  // A speed with no selection, -1, becomes 0xFFFF and reads back as -1 through the signed 16-bit
  // decode.
  putAt<int16_t>(r, RS232, static_cast<int16_t>(rs232Speed));
  putAt<int16_t>(r, RS485, static_cast<int16_t>(rs485Speed));
  putAt<int32_t>(r, DEVICE_ADDRESS, deviceAddress);
  putByte(r, UTC_OFFSET, utcOffset);
  putByte(r, SYNC_TIME, syncTime);
  putByte(r, CARRIED_282, carried282);
  putByte(r, CARRIED_283, carried283);
  putByte(r, POWER_DELAY, powerDelay);
  putByte(r, CARRIED_285, carried285);
}

// The 3G and WIFI passwords share one caption, so only DeviceCheck::field tells which of the two
// failed.
const char* deviceFieldCaption(DeviceField f) {
  switch (f) {
    case DeviceField::Apn: return "APN:";
    case DeviceField::G3User: return pickText("Usuario:", "用户名:", "User name:");
    case DeviceField::G3Password: return pickText("Contrasena:", "密码:", "Password:");
    case DeviceField::WifiHotspot: return pickText("WIFI Hotspot:", "WIFI热点:", "WIFI Hotspot:");
    case DeviceField::WifiPassword: return pickText("Contrasena:", "密码:", "Password:");
    default: return "";
  }
}

// Two lists with nothing selected are both -1 and therefore count as equal too.
std::string checkDataChannels(int external, int internal) {
  if (external != internal) return {};
  return pickText("Configuración de las comm de datos error!", "数据通信配置错!", "Data comm configure set error!");
}

// The channel conflict is reported ahead of any bad number or text, and stored is not touched in
// that case.
DeviceCheck checkDeviceSet(const DeviceForm& f, DeviceParams& stored) {
  if (auto m = checkDataChannels(f.external, f.internal); !m.empty()) return {DeviceField::DataChannels, m};
  return takeDeviceForm(f, stored);
}

DeviceCheck takeDeviceForm(const DeviceForm& f, DeviceParams& stored) {
  // All changes go into this copy, so a failure at any field, even the last text, leaves stored as
  // it was.
  DeviceParams d = stored;
  struct Number {
    DeviceField field;
    const std::string& text;
    int64_t min, max;
    int32_t* out;
  };
  int32_t syncTime = 0, powerDelay = 0, utc = 0, combination = 0;
  // The order of the rows decides which failure is reported first. The INT32 limits keep the value
  // within checkInteger's output; deviceAddress is held tighter, so "255" passes and "256" is
  // refused.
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
  // The tuples hold references, so the loop writes into d although the array itself is const.
  const std::tuple<DeviceField, const std::string&, std::string&> texts[] = {
      {DeviceField::Apn, f.apn, d.apn},
      {DeviceField::G3User, f.g3User, d.g3User},
      {DeviceField::G3Password, f.g3Password, d.g3Password},
      {DeviceField::WifiHotspot, f.wifiHotspot, d.wifiHotspot},
      {DeviceField::WifiPassword, f.wifiPassword, d.wifiPassword},
  };
  // Each value still holds the stored bytes when its text is compared, as takeDeviceText needs to
  // recognise an unchanged one.
  for (const auto& [field, shown, value] : texts)
    if (auto m = takeDeviceText(deviceFieldCaption(field), shown, value, DeviceParams::TEXT_WIDTH, TextRoom::EndingZero,
                                value);
        !m.empty())
      return {field, m};

  d.syncTime = syncTime;
  d.powerDelay = powerDelay;
  d.utcOffset = utc;
  d.combinationSize = combination;
  // List positions are copied as they are; a list with no selection gives -1.
  d.rs232Speed = f.rs232;
  d.rs485Speed = f.rs485;
  d.clearTime = f.clearTime;
  d.externalChannel = f.external;
  d.internalChannel = f.internal;
  for (int n = 0; n < 4; ++n) d.io[n] = {f.ioMode[n], f.ioFunction[n], f.ioOpenLevel[n]};
  d.recordResend = f.recordResend;
  d.serialResponse = f.serialResponse;
  d.shutdownReset = f.shutdownReset;
  d.g3Enabled = f.g3Enabled;
  d.wifiEnabled = f.wifiEnabled;
  stored = d;
  return {};
}

const char* paramSetSucceededText() {
  return pickText("Dectar exito de parametros", "检测参数设置成功.", "Detect parameter set succeed.");
}

}  // namespace tarvo
