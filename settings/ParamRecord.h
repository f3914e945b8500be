#pragma once
// The 716-byte parameter record of codes 14 and 15: the device part the
// device page edits, the two channel parts the channel pages edit, and the
// one copy the whole program shares.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "link/Bytes.h"

namespace tarvo {

struct ParamRecord {
  static constexpr size_t SIZE = 716;
  static constexpr size_t CHANNEL_SIZE = 212;
  static constexpr size_t CH1_OFFSET = 288, CH2_OFFSET = 500;
  static constexpr size_t channelOffset(int channel) { return channel == 2 ? CH2_OFFSET : CH1_OFFSET; }

  std::array<uint8_t, SIZE> bytes{};

  // The first 716 payload bytes; a short payload leaves the rest zero.
  static ParamRecord fromPayload(ByteView payload);
  ByteView view() const { return ByteView(bytes.data(), bytes.size()); }
  // Channel 1 or 2's 212 bytes, read and replaced whole.
  ByteView channelPart(int channel) const { return ByteView(bytes.data() + channelOffset(channel), CHANNEL_SIZE); }
  void setChannelPart(int channel, ByteView part);
  Bytes toBytes() const { return Bytes(bytes.begin(), bytes.end()); }
  bool operator==(const ParamRecord&) const = default;
};

// The program's one ParamRecord. Replies replace it whole and pages write their
// parts into it; every read and write holds its lock, so a Set never sends a
// record that a reply is halfway through replacing.
class SharedParamRecord {
 public:
  ParamRecord get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
  }
  void replace(const ParamRecord& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    record_ = r;
  }
  // Runs f(ParamRecord&) under the lock and returns a copy of the record as f left it.
  template <typename F>
  ParamRecord update(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f(record_);
    return record_;
  }
  std::mutex& lock() const { return mutex_; }  // for callers that hold it around several steps
  ParamRecord& unlocked() { return record_; }  // only with lock() held

 private:
  mutable std::mutex mutex_;
  ParamRecord record_;  // all zero at start
};

extern SharedParamRecord g_paramRecord;

// The device part as the device page stores it. List fields hold positions,
// -1 for no selection (written as the field's low bits: 0xFF, 0xFFFF, ...).
struct DeviceParams {
  struct Io {
    int mode = 0;       // 0 switching value, 1 level
    int function = 0;   // position in that input's function list
    int openLevel = 0;  // 0 or 1
  };
  int32_t clearTime = 24;  // 24: none
  int32_t alarmNumber = 0;
  int recordResend = 0;
  int hiddenSwitch = 0;  // byte 45, carried
  int shutdownReset = 0;
  int externalChannel = 3;
  int internalChannel = 0;
  int serialResponse = 0;
  int combinationSize = 0;
  int32_t g3Enabled = 0;
  std::string apn, g3User, g3Password;  // device bytes
  int32_t wifiEnabled = 0;
  std::string wifiHotspot, wifiPassword;
  Io io[4] = {{1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  int rs232Speed = 3, rs485Speed = 3;
  int32_t deviceAddress = 0;
  int utcOffset = 0;
  int syncTime = 60;
  int carried282 = 0, carried283 = 0;
  int powerDelay = 60;
  int carried285 = 0;

  static constexpr size_t CLEAR_TIME = 32, ALARM_NUMBER = 36, RECORD_RESEND = 44, HIDDEN_SWITCH = 45,
                          SHUTDOWN_RESET = 46, EXTERNAL = 47, INTERNAL = 48, SERIAL_RESPONSE = 49,
                          COMBINATION_SIZE = 50, RESERVED = 51, G3_ENABLED = 52, APN = 56, G3_USER = 96,
                          G3_PASSWORD = 136, WIFI_ENABLED = 176, WIFI_HOTSPOT = 180, WIFI_PASSWORD = 220, IO = 260,
                          RS232 = 272, RS485 = 274, DEVICE_ADDRESS = 276, UTC_OFFSET = 280, SYNC_TIME = 281,
                          CARRIED_282 = 282, CARRIED_283 = 283, POWER_DELAY = 284, CARRIED_285 = 285;
  static constexpr size_t TEXT_WIDTH = 40;

  // Byte fields read back as signed 8-bit, the speeds as signed 16-bit.
  static DeviceParams decode(const ParamRecord& r);
  // Writes every field this part owns (byte 51 as 0); bytes 0-31, 40-43, 286-287 and the
  // channel parts are left as they are. A text of 40 bytes (only ever one the device sent)
  // fills its field with no ending zero, as it came; a longer one is cut to 39 and its zero.
  void encodeInto(ParamRecord& r) const;
};

// The device page's controls as the user left them.
struct DeviceForm {
  int rs232 = -1, rs485 = -1, clearTime = -1, external = -1, internal = -1;  // list positions, -1 none
  int ioMode[4] = {-1, -1, -1, -1}, ioFunction[4] = {-1, -1, -1, -1}, ioOpenLevel[4] = {-1, -1, -1, -1};
  std::string alarmNumber, syncTime, powerDelay, utcOffset, deviceAddress, combinationSize;  // as typed
  bool recordResend = false, serialResponse = false, shutdownReset = false, g3Enabled = false, wifiEnabled = false;
  std::string apn, g3User, g3Password, wifiHotspot, wifiPassword;  // as shown (UTF-8)
};

enum class DeviceField {
  None,
  DataChannels,
  AlarmNumber,
  SyncTime,
  PowerDelay,
  UtcOffset,
  DeviceAddress,
  CombinationSize,
  Apn,
  G3User,
  G3Password,
  WifiHotspot,
  WifiPassword
};

// The caption of a text field (APN, the 3G user and password, the WIFI hotspot and password).
const char* deviceFieldCaption(DeviceField f);

struct DeviceCheck {
  DeviceField field = DeviceField::None;
  std::string message;  // empty: the form was taken
  bool ok() const { return message.empty(); }
};

// Set's step 1: the same position in External and Internal (both "None" included) is refused.
std::string checkDataChannels(int external, int internal);
// Taking the controls' values: each field's limits in page order. Only when every check
// passes is the form taken into `stored` (the carried bytes stay). A text still showing
// what `stored` holds goes back as those bytes, even all 40 of them; only an edited text
// is held to 39 bytes and its ending zero (see takeDeviceText).
DeviceCheck takeDeviceForm(const DeviceForm& form, DeviceParams& stored);
// Set's steps 1 and 2 in order.
DeviceCheck checkDeviceSet(const DeviceForm& form, DeviceParams& stored);

// The reply-14 message (the same for the device and the channel pages).
const char* paramSetSucceededText();

}  // namespace tarvo
