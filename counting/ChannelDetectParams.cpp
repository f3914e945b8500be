#include "counting/ChannelDetectParams.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "app/Texts.h"
#include "settings/FieldChecks.h"

namespace tarvo {

namespace {

template <typename T>
void putAt(uint8_t* part, size_t offset, T value) {
  std::memcpy(part + offset, &value, sizeof(T));
}

std::vector<LinePoint> readPoints(ByteView v, size_t countAt, size_t pointsAt, size_t slots) {
  int32_t n = v.i32(countAt);
  size_t used = n <= 0 ? 0 : std::min(static_cast<size_t>(n), slots);
  std::vector<LinePoint> points(used);
  for (size_t i = 0; i < used; ++i) points[i] = {v.i16(pointsAt + 4 * i), v.i16(pointsAt + 4 * i + 2)};
  return points;
}

void writePoints(uint8_t* part, size_t countAt, size_t pointsAt, size_t slots, const std::vector<LinePoint>& points) {
  size_t used = std::min(points.size(), slots);
  putAt<int32_t>(part, countAt, static_cast<int32_t>(used));
  for (size_t i = 0; i < used; ++i) {
    putAt<int16_t>(part, pointsAt + 4 * i, static_cast<int16_t>(points[i].x));
    putAt<int16_t>(part, pointsAt + 4 * i + 2, static_cast<int16_t>(points[i].y));
  }
}

int choice(int32_t value, int choices) { return value >= 0 && value < choices ? value : -1; }

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

ChannelDetectParams ChannelDetectParams::decode(ByteView v) {
  ChannelDetectParams p;
  p.installAltitude = v.i32(INSTALL_ALTITUDE);
  p.noiseFilter = v.i32(NOISE_FILTER);
  p.leftLimit = v.i32(LEFT_LIMIT);
  p.rightLimit = v.i32(RIGHT_LIMIT);
  p.topLimit = v.i32(TOP_LIMIT);
  p.bottomLimit = v.i32(BOTTOM_LIMIT);
  p.enableCounting = v.i32(ENABLE_COUNTING);
  p.counterRule = v.i32(COUNTER_RULE);
  p.doorDelay = v.i32(DOOR_DELAY);
  p.filterHeight = v.i32(FILTER_HEIGHT);
  p.counterType = v.i32(COUNTER_TYPE);
  p.sensitivity = v.f32(SENSITIVITY);
  p.countLine1Y = v.i32(COUNT_LINE1_Y);
  p.countLine2Y = v.i32(COUNT_LINE2_Y);
  p.headSizeFilter = v.i32(HEAD_SIZE_FILTER);
  p.foregroundThreshold = v.i32(FOREGROUND_THRESHOLD);
  p.directionValue = v.i32(DIRECTION_VALUE);
  p.line1Points = readPoints(v, LINE1_COUNT, LINE1_POINTS, LINE1_SLOTS);
  p.line2Points = readPoints(v, LINE2_COUNT, LINE2_POINTS, LINE2_SLOTS);
  return p;
}

void ChannelDetectParams::encodeInto(uint8_t* part) const {
  putAt<int32_t>(part, INSTALL_ALTITUDE, installAltitude);
  putAt<int32_t>(part, NOISE_FILTER, noiseFilter);
  putAt<int32_t>(part, LEFT_LIMIT, leftLimit);
  putAt<int32_t>(part, RIGHT_LIMIT, rightLimit);
  putAt<int32_t>(part, TOP_LIMIT, topLimit);
  putAt<int32_t>(part, BOTTOM_LIMIT, bottomLimit);
  putAt<int32_t>(part, ENABLE_COUNTING, enableCounting);
  putAt<int32_t>(part, COUNTER_RULE, counterRule);
  putAt<int32_t>(part, DOOR_DELAY, doorDelay);
  putAt<int32_t>(part, FILTER_HEIGHT, filterHeight);
  putAt<int32_t>(part, COUNTER_TYPE, counterType);
  putAt<float>(part, SENSITIVITY, sensitivity);
  putAt<int32_t>(part, COUNT_LINE1_Y, countLine1Y);
  putAt<int32_t>(part, COUNT_LINE2_Y, countLine2Y);
  putAt<int32_t>(part, HEAD_SIZE_FILTER, headSizeFilter);
  putAt<int32_t>(part, FOREGROUND_THRESHOLD, foregroundThreshold);
  putAt<int32_t>(part, DIRECTION_VALUE, directionValue);
  writePoints(part, LINE1_COUNT, LINE1_POINTS, LINE1_SLOTS, line1Points);
  writePoints(part, LINE2_COUNT, LINE2_POINTS, LINE2_SLOTS, line2Points);
}

ChannelForm showChannelParams(const ChannelDetectParams& p) {
  ChannelForm f;
  f.counterRule = choice(p.counterRule, ChannelDetectParams::COUNTER_RULE_CHOICES);
  f.installAltitude = choice(p.installAltitude, ChannelDetectParams::INSTALL_ALTITUDE_CHOICES);
  f.filterHeight = choice(p.filterHeight, ChannelDetectParams::FILTER_HEIGHT_CHOICES);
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
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string checkReal(const std::string& text, float& out) {
  std::string t = trimmed(text);
  const char* b = t.data();
  const char* e = t.data() + t.size();
  if (b != e && *b == '+' && !(e - b > 1 && b[1] == '-')) ++b;
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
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
