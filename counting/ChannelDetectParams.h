#pragma once
// The detection parameters of one camera channel: its 212-byte part of the
// ParamRecord (channel 1 at 288, channel 2 at 500), the page's controls as the
// user left them, and the checks a Set runs before anything is written.
#include <cstdint>
#include <string>
#include <vector>

#include "link/Bytes.h"
#include "settings/ParamRecord.h"

namespace tarvo {

struct LinePoint {
  int32_t x = 0, y = 0;  // sign-extended from the 16-bit wire values
  bool operator==(const LinePoint&) const = default;
};

struct ChannelDetectParams {
  // Offsets within the channel part.
  static constexpr size_t INSTALL_ALTITUDE = 0, NOISE_FILTER = 4, LEFT_LIMIT = 8, RIGHT_LIMIT = 12, TOP_LIMIT = 16,
                          BOTTOM_LIMIT = 20, ENABLE_COUNTING = 24, COUNTER_RULE = 28, DOOR_DELAY = 32,
                          FILTER_HEIGHT = 36, COUNTER_TYPE = 40, SENSITIVITY = 44, COUNT_LINE1_Y = 48,
                          COUNT_LINE2_Y = 52, HEAD_SIZE_FILTER = 56, FOREGROUND_THRESHOLD = 60, CARRIED_64 = 64,
                          DIRECTION_VALUE = 68, LINE1_COUNT = 72, LINE1_POINTS = 76, LINE2_COUNT = 144,
                          LINE2_POINTS = 148;
  static constexpr size_t LINE1_SLOTS = 17, LINE2_SLOTS = 16;
  static_assert(LINE2_POINTS + 4 * LINE2_SLOTS == ParamRecord::CHANNEL_SIZE);

  // Choice groups: install altitude has five buttons, counter rule two; filter height four entries.
  static constexpr int INSTALL_ALTITUDE_CHOICES = 5, COUNTER_RULE_CHOICES = 2, FILTER_HEIGHT_CHOICES = 4;

  int32_t installAltitude = 0;
  int32_t noiseFilter = 0;
  int32_t leftLimit = 0, rightLimit = 0, topLimit = 0, bottomLimit = 0;
  int32_t enableCounting = 0;
  int32_t counterRule = 0;
  int32_t doorDelay = 0;
  int32_t filterHeight = 0;
  int32_t counterType = 0;
  float sensitivity = 25.0f;
  int32_t countLine1Y = 0, countLine2Y = 288;
  int32_t headSizeFilter = 0;
  int32_t foregroundThreshold = 0;
  int32_t directionValue = -1;  // carried from the device's reply
  std::vector<LinePoint> line1Points, line2Points;

  // A reply's point count beyond the slots the part has is cut to the slots (17 and 16);
  // a negative count reads as no points.
  static ChannelDetectParams decode(ByteView part);
  static ChannelDetectParams decode(const ParamRecord& r, int channel) { return decode(r.channelPart(channel)); }

  // Writes every field this page owns into the 212 bytes at `part`. Bytes 64-67 and the point
  // slots after the used ones are left as they are, so they go back as last received.
  void encodeInto(uint8_t* part) const;
  void encodeInto(ParamRecord& r, int channel) const {
    encodeInto(r.bytes.data() + ParamRecord::channelOffset(channel));
  }
  bool operator==(const ChannelDetectParams&) const = default;
};

// The page's controls: choice groups and the list as positions (-1 when nothing is checked or
// selected), number fields as typed.
struct ChannelForm {
  int counterRule = -1;
  int installAltitude = -1;
  int filterHeight = -1;
  bool enableCounting = false;
  std::string noiseFilter, headSizeFilter, foregroundThreshold, leftLimit, rightLimit, topLimit, bottomLimit,
      sensitivity, counterType, doorDelay;
  bool operator==(const ChannelForm&) const = default;
};

// The number fields in the order the page checks them.
enum class ChannelField {
  None,
  NoiseFilter,
  HeadSizeFilter,
  ForegroundThreshold,
  LeftLimit,
  RightLimit,
  TopLimit,
  BottomLimit,
  Sensitivity,
  CounterType,
  DoorDelay
};

struct ChannelCheck {
  ChannelField field = ChannelField::None;
  std::string message;  // empty: the form was taken
  bool ok() const { return message.empty(); }
};

// What the controls show for the stored values: a choice outside its group checks nothing (-1).
ChannelForm showChannelParams(const ChannelDetectParams& p);
// Takes the form into `stored` when every field passes; on the first failure `stored` is left
// as it was and the check names the field and the message to show.
ChannelCheck takeChannelForm(const ChannelForm& form, ChannelDetectParams& stored);

// The sensitivity as the page shows it: the shortest text that reads back as the same float.
std::string sensitivityText(float value);
// Empty when `text` is a real number that fits a float (stored into `out`), else the message.
std::string checkReal(const std::string& text, float& out);
// Takes a float field: while `shown` is the text of the value last received, that value goes back
// bit for bit, whatever it holds (a NaN or an infinity, which no one can type, included); an edited
// text must pass checkReal. Empty when taken, else the message; `out` is then unchanged.
std::string takeReal(const std::string& shown, float received, float& out);

}  // namespace tarvo
