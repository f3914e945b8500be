#include "counting/ChannelDetectParams.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "app/Texts.h"
#include "link/WireFields.h"
#include "settings/FieldChecks.h"

namespace tarvo {

namespace {

using namespace wire;
using C = ChannelDetectParams;

// A count line: how many points are used, then `slots` 16-bit (x, y) pairs.
struct Points {
  size_t countAt, pointsAt, slots;
  std::vector<LinePoint> C::*member;
  void read(ByteView v, size_t base, C& r) const {
    int32_t n = v.i32(base + countAt);
    size_t used = n <= 0 ? 0 : std::min(static_cast<size_t>(n), slots);
    std::vector<LinePoint> points(used);
    for (size_t i = 0; i < used; ++i) points[i] = {v.i16(base + pointsAt + 4 * i), v.i16(base + pointsAt + 4 * i + 2)};
    r.*member = std::move(points);
  }
  void write(uint8_t* part, size_t base, const C& r) const {
    const std::vector<LinePoint>& points = r.*member;
    const size_t used = std::min(points.size(), slots);
    const int32_t n = static_cast<int32_t>(used);
    std::memcpy(part + base + countAt, &n, sizeof n);
    for (size_t i = 0; i < used; ++i) {
      const int16_t xy[2] = {static_cast<int16_t>(points[i].x), static_cast<int16_t>(points[i].y)};
      std::memcpy(part + base + pointsAt + 4 * i, xy, sizeof xy);
    }
  }
};

constexpr auto kChannel =
    layout<C>(ParamRecord::CHANNEL_SIZE, i32(C::INSTALL_ALTITUDE, &C::installAltitude),
              i32(C::NOISE_FILTER, &C::noiseFilter), i32(C::LEFT_LIMIT, &C::leftLimit),
              i32(C::RIGHT_LIMIT, &C::rightLimit), i32(C::TOP_LIMIT, &C::topLimit),
              i32(C::BOTTOM_LIMIT, &C::bottomLimit), i32(C::ENABLE_COUNTING, &C::enableCounting),
              i32(C::COUNTER_RULE, &C::counterRule), i32(C::DOOR_DELAY, &C::doorDelay),
              i32(C::FILTER_HEIGHT, &C::filterHeight), i32(C::COUNTER_TYPE, &C::counterType),
              f32(C::SENSITIVITY, &C::sensitivity), i32(C::COUNT_LINE1_Y, &C::countLine1Y),
              i32(C::COUNT_LINE2_Y, &C::countLine2Y), i32(C::HEAD_SIZE_FILTER, &C::headSizeFilter),
              i32(C::FOREGROUND_THRESHOLD, &C::foregroundThreshold), i32(C::DIRECTION_VALUE, &C::directionValue),
              Points{C::LINE1_COUNT, C::LINE1_POINTS, C::LINE1_SLOTS, &C::line1Points},
              Points{C::LINE2_COUNT, C::LINE2_POINTS, C::LINE2_SLOTS, &C::line2Points});

// Maps a position outside 0 to choices - 1 to -1: with five choices, 4 stays 4 while 5 and -3 both
// become -1.
int choice(int32_t value, int choices) { return value >= 0 && value < choices ? value : -1; }

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  // Text of only blanks has no first character to keep, and b must not reach substr as npos.
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

ChannelDetectParams ChannelDetectParams::decode(ByteView v) { return kChannel.decode(v); }

void ChannelDetectParams::encodeInto(uint8_t* part) const { kChannel.writeAt(part, 0, *this); }

ChannelForm showChannelParams(const ChannelDetectParams& p) {
  ChannelForm f;
  f.counterRule = choice(p.counterRule, ChannelDetectParams::COUNTER_RULE_CHOICES);
  f.installAltitude = choice(p.installAltitude, ChannelDetectParams::INSTALL_ALTITUDE_CHOICES);
  f.filterHeight = choice(p.filterHeight, ChannelDetectParams::FILTER_HEIGHT_CHOICES);
  // Any nonzero value shows as checked, but a Set writes back exactly 1, so a received 2 becomes
  // 1.
  f.enableCounting = p.enableCounting != 0;
  f.noiseFilter = std::to_string(p.noiseFilter);
  f.headSizeFilter = std::to_string(p.headSizeFilter);
  f.foregroundThreshold = std::to_string(p.foregroundThreshold);
  f.leftLimit = std::to_string(p.leftLimit);
  f.rightLimit = std::to_string(p.rightLimit);
  f.topLimit = std::to_string(p.topLimit);
  f.bottomLimit = std::to_string(p.bottomLimit);
  f.sensitivity = sensitivityText(p.sensitivity);
  f.counterType = std::to_string(p.counterType);
  f.doorDelay = std::to_string(p.doorDelay);
  return f;
}

ChannelCheck takeChannelForm(const ChannelForm& f, ChannelDetectParams& stored) {
  ChannelDetectParams p = stored;
  struct Number {
    ChannelField field;
    const std::string& text;
    int64_t min, max;
    int32_t* out;
  };
  const Number numbers[] = {
      {ChannelField::NoiseFilter, f.noiseFilter, 0, 65535, &p.noiseFilter},
      {ChannelField::HeadSizeFilter, f.headSizeFilter, INT32_MIN, INT32_MAX, &p.headSizeFilter},
      {ChannelField::ForegroundThreshold, f.foregroundThreshold, INT32_MIN, INT32_MAX, &p.foregroundThreshold},
      {ChannelField::LeftLimit, f.leftLimit, 0, 360, &p.leftLimit},
      {ChannelField::RightLimit, f.rightLimit, 0, 360, &p.rightLimit},
      {ChannelField::TopLimit, f.topLimit, 0, 288, &p.topLimit},
      {ChannelField::BottomLimit, f.bottomLimit, 0, 288, &p.bottomLimit},
  };
  for (const Number& n : numbers)
    if (auto m = checkInteger(n.text, n.min, n.max, *n.out); !m.empty()) return {n.field, m};
  if (auto m = takeReal(f.sensitivity, stored.sensitivity, p.sensitivity); !m.empty())
    return {ChannelField::Sensitivity, m};
  if (auto m = checkInteger(f.counterType, INT32_MIN, INT32_MAX, p.counterType); !m.empty())
    return {ChannelField::CounterType, m};
  if (auto m = checkInteger(f.doorDelay, INT32_MIN, INT32_MAX, p.doorDelay); !m.empty())
    return {ChannelField::DoorDelay, m};

  p.counterRule = choice(f.counterRule, ChannelDetectParams::COUNTER_RULE_CHOICES);
  p.installAltitude = choice(f.installAltitude, ChannelDetectParams::INSTALL_ALTITUDE_CHOICES);
  p.filterHeight = choice(f.filterHeight, ChannelDetectParams::FILTER_HEIGHT_CHOICES);
  p.enableCounting = f.enableCounting ? 1 : 0;
  stored = p;
  return {};
}

std::string sensitivityText(float value) {
  char buf[64];
  // Without a precision argument to_chars gives the shortest round-trip form, so 25.0f becomes
  // "25". It adds no terminating zero, hence the length is taken from r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string checkReal(const std::string& text, float& out) {
  std::string t = trimmed(text);
  const char* b = t.data();
  const char* e = t.data() + t.size();
  // from_chars accepts no leading plus, so one is skipped here. The plus of "+-5" is kept so that
  // the test below refuses it; otherwise it would read as -5.
  if (b != e && *b == '+' && !(e - b > 1 && b[1] == '-')) ++b;
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  // The b == e test comes before *b so that empty text is never dereferenced. r.ptr != e refuses
  // trailing characters as in "12x", isfinite refuses "inf" and "nan", which from_chars accepts,
  // and 1e39 fails because it fits a double but not a float.
  if (b == e || *b == '+' || r.ec != std::errc() || r.ptr != e || !std::isfinite(v) || std::fabs(v) > FLT_MAX)
    return pickText("Introduzca un número.", "请输入一个数字。", "Please enter a number.");
  out = static_cast<float>(v);
  return {};
}

std::string takeReal(const std::string& shown, float received, float& out) {
  if (shown == sensitivityText(received)) {
    std::memcpy(&out, &received, sizeof out);
    return {};
  }
  return checkReal(shown, out);
}

}  // namespace tarvo
