// The channel part of the parameter record: every field at its offset, the
// carried bytes and point slots, choices outside their groups, the point-count
// cut, and the checks a Set runs with their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../support/LanguageGuard.h"
#include "app/Texts.h"
#include "counting/ChannelDetectParams.h"

using namespace tarvo;

namespace {

// A 716-byte reply written out byte by byte at the record's offsets (channel 1 at 288, 2 at 500).
struct Reply {
  // Starts all zero, so a test writes only the fields it cares about and whatever it leaves alone
  // decodes from zero bytes.
  Bytes b = Bytes(716, 0);
  // Stores the value low byte first. The cast to unsigned keeps the shifts well defined for
  // negative input: -7 becomes 0xFFFFFFF9 and is stored as F9 FF FF FF.
  void i32(size_t at, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
  }
  // Same byte order as i32, in two bytes: -5 is stored as FB FF and -32768 as 00 80.
  void i16(size_t at, int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    b[at] = static_cast<uint8_t>(u);
    b[at + 1] = static_cast<uint8_t>(u >> 8);
  }
  // The offset is a by-value copy used as a cursor, so the bytes land one after another and the
  // caller's offset stays put. There is no bounds check; the whole run must fit in the 716 bytes.
  void bytes(size_t at, std::initializer_list<uint8_t> v) {
    for (uint8_t x : v) b[at++] = x;
  }
  // Takes a snapshot: writes made to the Reply afterwards do not reach a record already returned.
  ParamRecord record() const {
    ParamRecord r;
    std::memcpy(r.bytes.data(), b.data(), 716);
    return r;
  }
};

// Reads back what i32 writes. The top byte is widened to unsigned before its shift because a byte
// of 0x80 or more moved up by 24 would not fit a signed int; the lower three cannot overflow.
int32_t le32(const ParamRecord& r, size_t at) {
  return static_cast<int32_t>(r.bytes[at] | r.bytes[at + 1] << 8 | r.bytes[at + 2] << 16 |
                              static_cast<uint32_t>(r.bytes[at + 3]) << 24);
}

class EnglishChecks : public ::testing::Test {
 protected:
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
  void SetUp() override { setLanguageId(2); }
};

// Offsets count from the start of a channel part, not of the record. The member pointer lets one
// table drive both the decoding and the encoding test.
struct FieldAt {
  size_t offset;
  int32_t value;
  int32_t ChannelDetectParams::*field;
};

const FieldAt kFields[] = {
    {0, 3, &ChannelDetectParams::installAltitude},
    {4, 700, &ChannelDetectParams::noiseFilter},
    {8, 11, &ChannelDetectParams::leftLimit},
    {12, 350, &ChannelDetectParams::rightLimit},
    {16, 13, &ChannelDetectParams::topLimit},
    {20, 280, &ChannelDetectParams::bottomLimit},
    {24, 1, &ChannelDetectParams::enableCounting},
    {28, 1, &ChannelDetectParams::counterRule},
    {32, -7, &ChannelDetectParams::doorDelay},
    {36, 2, &ChannelDetectParams::filterHeight},
    {40, 9, &ChannelDetectParams::counterType},
    {48, 77, &ChannelDetectParams::countLine1Y},
    {52, 211, &ChannelDetectParams::countLine2Y},
    {56, -123456, &ChannelDetectParams::headSizeFilter},
    {60, 0x01020304, &ChannelDetectParams::foregroundThreshold},
    {68, 5, &ChannelDetectParams::directionValue},
};

}  // namespace

TEST(ChannelLayout, EveryFieldReadsFromItsOffsetInBothParts) {
  for (size_t base : {size_t{288}, size_t{500}}) {
    Reply r;
    for (const FieldAt& f : kFields) r.i32(base + f.offset, f.value);
    // 25 is 1.5625 x 2^4, so the exponent field is 127 + 4 = 131 and the word is 0x41C80000,
    // stored low byte first.
    r.bytes(base + 44, {0x00, 0x00, 0xC8, 0x41});  // 25.0f
    int channel = base == 288 ? 1 : 2;
    ChannelDetectParams p = ChannelDetectParams::decode(r.record(), channel);
    for (const FieldAt& f : kFields) EXPECT_EQ(p.*f.field, f.value) << "offset " << f.offset << " channel " << channel;
    EXPECT_EQ(p.sensitivity, 25.0f);
    // The other part does not leak in.
    ChannelDetectParams other = ChannelDetectParams::decode(r.record(), 3 - channel);
    // 3 - channel swaps 1 and 2. That part was never written in this Reply, so anything but zero
    // would have come from the wrong base.
    EXPECT_EQ(other.noiseFilter, 0);
    EXPECT_EQ(other.sensitivity, 0.0f);
  }
}

TEST(ChannelLayout, EveryFieldIsWrittenAtItsOffset) {
  ChannelDetectParams p;
  for (const FieldAt& f : kFields) p.*f.field = f.value;
  p.sensitivity = 25.0f;
  ParamRecord r;
  p.encodeInto(r, 2);
  for (const FieldAt& f : kFields) EXPECT_EQ(le32(r, 500 + f.offset), f.value) << "offset " << f.offset;
  const uint8_t sensitivity[] = {0x00, 0x00, 0xC8, 0x41};
  EXPECT_EQ(0, std::memcmp(&r.bytes[500 + 44], sensitivity, 4));
  // Relies on the new record starting out zeroed. Channel 2 begins at 500, so this covers the
  // device part (0 to 287) and channel 1 (288 to 499).
  for (size_t i = 0; i < 500; ++i) ASSERT_EQ(r.bytes[i], 0) << i;  // channel 1 and the device part untouched
}

// A default-constructed parameter set is not all zero: sensitivity is 25, the second count line is
// at 288 and the direction is -1. Both point counts are 0.
TEST(ChannelLayout, CreationValues) {
  ChannelDetectParams p;
  ParamRecord r;
  p.encodeInto(r, 1);
  const uint8_t sensitivity[] = {0x00, 0x00, 0xC8, 0x41};
  EXPECT_EQ(0, std::memcmp(&r.bytes[288 + 44], sensitivity, 4));
  EXPECT_EQ(le32(r, 288 + 48), 0);
  EXPECT_EQ(le32(r, 288 + 52), 288);
  EXPECT_EQ(le32(r, 288 + 68), -1);
  EXPECT_EQ(le32(r, 288 + 72), 0);
  EXPECT_EQ(le32(r, 288 + 144), 0);
  // The form holds numbers as text and choices as indexes, so 25.0f shows as "25" while the filter
  // height stays an integer.
  ChannelForm f = showChannelParams(p);
  EXPECT_EQ(f.sensitivity, "25");
  EXPECT_EQ(f.filterHeight, 0);
  EXPECT_EQ(f.counterRule, 0);
  EXPECT_EQ(f.leftLimit, "0");
}

TEST(ChannelLayout, PointsAndCarriedBytesGoBackAsReceived) {
  Reply r;
  size_t P = 288;
  r.bytes(P + 64, {0xDE, 0xAD, 0xBE, 0xEF});
  r.i32(P + 72, 2);
  r.i16(P + 76, 10), r.i16(P + 78, 20), r.i16(P + 80, 30), r.i16(P + 82, 40);
  r.bytes(P + 84, {0x11, 0x22, 0x33, 0x44});   // slot 3: unused, carried
  r.bytes(P + 140, {0x55, 0x66, 0x77, 0x88});  // slot 17: unused, carried
  r.i32(P + 144, 1);
  r.i16(P + 148, -5), r.i16(P + 150, -32768);
  r.bytes(P + 152, {0x99, 0xAA, 0xBB, 0xCC});  // line 2 slot 2
  r.bytes(712, {1, 2, 3, 4});
  ParamRecord received = r.record();

  ChannelDetectParams p = ChannelDetectParams::decode(received, 1);
  ASSERT_EQ(p.line1Points, (std::vector<LinePoint>{{10, 20}, {30, 40}}));
  ASSERT_EQ(p.line2Points, (std::vector<LinePoint>{{-5, -32768}}));

  ParamRecord out = received;
  p.sensitivity = 3.5f;  // an edit elsewhere in the part
  p.encodeInto(out, 1);
  for (size_t i = 0; i < 716; ++i) {
    if (i >= P + 44 && i < P + 48) continue;
    ASSERT_EQ(out.bytes[i], received.bytes[i]) << "byte " << i;
  }
}

// Points are int32 in memory but 16 bits per coordinate in the record: 0x12345 loses its top digit
// and is stored as 45 23, and -1 becomes FF FF.
TEST(ChannelLayout, PointCoordinatesKeepTheirLow16Bits) {
  ChannelDetectParams p;
  p.line1Points = {{0x12345, -1}};
  ParamRecord r;
  p.encodeInto(r, 1);
  EXPECT_EQ(le32(r, 288 + 72), 1);
  EXPECT_EQ(r.bytes[288 + 76], 0x45);
  EXPECT_EQ(r.bytes[288 + 77], 0x23);
  EXPECT_EQ(r.bytes[288 + 78], 0xFF);
  EXPECT_EQ(r.bytes[288 + 79], 0xFF);
}

// More points than slots: the list is cut to the slots and Set sends the cut count.
TEST(ChannelLayout, PointCountsBeyondTheSlotsAreCut) {
  struct Case {
    int32_t n1, n2;
    size_t kept1, kept2;
  };
  const Case cases[] = {{17, 16, 17, 16}, {18, 17, 17, 16}, {1000, 0x7FFFFFFF, 17, 16}, {-1, -100, 0, 0}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    Reply r;
    r.i32(500 + 72, c.n1);
    // The x of each slot is its one-based number, so the x of the last point kept equals the
    // number of points kept.
    for (int i = 0; i < 17; ++i) r.i16(500 + 76 + 4 * i, static_cast<int16_t>(i + 1));
    r.i32(500 + 144, c.n2);
    for (int i = 0; i < 16; ++i) r.i16(500 + 148 + 4 * i, static_cast<int16_t>(100 + i));
    ParamRecord rec = r.record();
    ChannelDetectParams p = ChannelDetectParams::decode(rec, 2);
    EXPECT_EQ(p.line1Points.size(), c.kept1) << c.n1;
    EXPECT_EQ(p.line2Points.size(), c.kept2) << c.n2;
    // Calling back() on an empty vector is undefined, so the cases that keep nothing skip this
    // check.
    if (c.kept1) {
      EXPECT_EQ(p.line1Points.back().x, static_cast<int32_t>(c.kept1));
    }
    // The line-1 list never reads into the line-2 count.
    p.encodeInto(rec, 2);
    // The record still holds the received count here, so this passes only if encodeInto overwrites
    // it with the list's size; 18 becomes 17 and -1 becomes 0.
    EXPECT_EQ(le32(rec, 500 + 72), static_cast<int32_t>(c.kept1));
    EXPECT_EQ(le32(rec, 500 + 144), static_cast<int32_t>(c.kept2));
  }
}

TEST(ChannelLayout, ShortPartReadsMissingFieldsAsZero) {
  Bytes part(50, 0);
  part[44] = 0x00, part[45] = 0x00, part[46] = 0xC8, part[47] = 0x41;
  part[48] = 0x40;  // count line 1 y: 0x40 in its first byte, the rest missing
  ChannelDetectParams p = ChannelDetectParams::decode(ByteView(part));
  EXPECT_EQ(p.sensitivity, 25.0f);
  EXPECT_EQ(p.countLine1Y, 0);  // only 2 of its 4 bytes arrived
  EXPECT_EQ(p.directionValue, 0);
  EXPECT_TRUE(p.line1Points.empty());
}

// A value outside a choice group checks nothing, and reads back as -1.
TEST(ChannelChoices, OutsideTheGroupReadsBackAsMinusOne) {
  struct Case {
    size_t offset;
    int32_t value;
    int32_t expected;
  };
  const Case cases[] = {
      {28, 2, -1}, {28, -1, -1}, {28, 1, 1},      {28, 0, 0},  // counter rule
      {0, 5, -1},  {0, 4, 4},    {0, -3, -1},                  // install altitude
      {36, 4, -1}, {36, 3, 3},   {36, 0x100, -1},              // filter height
  };
  for (const Case& c : cases) {
    Reply r;
    r.i32(288 + c.offset, c.value);
    ChannelDetectParams p = ChannelDetectParams::decode(r.record(), 1);
    ChannelForm shown = showChannelParams(p);
    ASSERT_TRUE(takeChannelForm(shown, p).ok());
    ParamRecord out;
    p.encodeInto(out, 1);
    EXPECT_EQ(le32(out, 288 + c.offset), c.expected) << "offset " << c.offset << " value " << c.value;
  }
}

TEST_F(EnglishChecks, ChecksNameTheFieldAndTheRange) {
  struct Case {
    void (*edit)(ChannelForm&);
    ChannelField field;
    const char* message;
  };
  const Case cases[] = {
      {[](ChannelForm& f) { f.leftLimit = "361"; }, ChannelField::LeftLimit,
       "Please enter an integer between 0 and 360."},
      {[](ChannelForm& f) { f.rightLimit = "-1"; }, ChannelField::RightLimit,
       "Please enter an integer between 0 and 360."},
      {[](ChannelForm& f) { f.topLimit = "289"; }, ChannelField::TopLimit,
       "Please enter an integer between 0 and 288."},
      {[](ChannelForm& f) { f.bottomLimit = "1000"; }, ChannelField::BottomLimit,
       "Please enter an integer between 0 and 288."},
      {[](ChannelForm& f) { f.noiseFilter = "65536"; }, ChannelField::NoiseFilter,
       "Please enter an integer between 0 and 65535."},
      {[](ChannelForm& f) { f.headSizeFilter = "1a"; }, ChannelField::HeadSizeFilter, "Please enter an integer."},
      {[](ChannelForm& f) { f.foregroundThreshold = ""; }, ChannelField::ForegroundThreshold,
       "Please enter an integer."},
      {[](ChannelForm& f) { f.counterType = "2.5"; }, ChannelField::CounterType, "Please enter an integer."},
      {[](ChannelForm& f) { f.doorDelay = "99999999999"; }, ChannelField::DoorDelay,
       "Please enter an integer between -2147483648 and 2147483647."},
      {[](ChannelForm& f) { f.sensitivity = "x"; }, ChannelField::Sensitivity, "Please enter a number."},
      {[](ChannelForm& f) { f.sensitivity = "1e39"; }, ChannelField::Sensitivity, "Please enter a number."},
      {[](ChannelForm& f) { f.sensitivity = "nan"; }, ChannelField::Sensitivity, "Please enter a number."},
      {[](ChannelForm& f) { f.sensitivity = "+-2"; }, ChannelField::Sensitivity, "Please enter a number."},
  };
  ChannelDetectParams start;
  for (const Case& c : cases) {
    ChannelForm f = showChannelParams(start);
    c.edit(f);
    ChannelDetectParams stored = start;
    stored.countLine1Y = 100;
    ChannelDetectParams before = stored;
    ChannelCheck check = takeChannelForm(f, stored);
    EXPECT_EQ(check.field, c.field) << c.message;
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(stored, before) << "a failed check takes nothing";
  }
}

TEST_F(EnglishChecks, ValuesAtTheLimitsAreTaken) {
  ChannelDetectParams p;
  ChannelForm f = showChannelParams(p);
  // Both ends of a range are allowed, and so are surrounding blanks and a leading plus. -0.125 is
  // a power of two, so it can be compared exactly.
  f.leftLimit = "360", f.rightLimit = " 0 ", f.topLimit = "288", f.bottomLimit = "+288";
  f.noiseFilter = "65535", f.headSizeFilter = "-2147483648", f.sensitivity = " -0.125 ", f.counterType = "-3";
  f.doorDelay = "2147483647", f.counterRule = 1, f.filterHeight = 3, f.enableCounting = true;
  ASSERT_TRUE(takeChannelForm(f, p).ok());
  EXPECT_EQ(p.leftLimit, 360);
  EXPECT_EQ(p.rightLimit, 0);
  EXPECT_EQ(p.bottomLimit, 288);
  EXPECT_EQ(p.headSizeFilter, INT32_MIN);
  EXPECT_EQ(p.sensitivity, -0.125f);
  EXPECT_EQ(p.doorDelay, INT32_MAX);
  EXPECT_EQ(p.counterRule, 1);
  EXPECT_EQ(p.filterHeight, 3);
  EXPECT_EQ(p.enableCounting, 1);
}

TEST(ChannelChecks, MessagesInEveryLanguage) {
  const tarvo::testing::LanguageGuard language;
  struct Case {
    int language;
    const char* integer;
    const char* number;
  };
  const Case cases[] = {{0, "Introduzca un número entero entre 0 y 360.", "Introduzca un número."},
                        {1, "请输入一个介于 0 和 360 之间的整数。", "请输入一个数字。"},
                        {2, "Please enter an integer between 0 and 360.", "Please enter a number."}};
  for (const Case& c : cases) {
    setLanguageId(c.language);
    ChannelDetectParams p;
    ChannelForm f = showChannelParams(p);
    f.leftLimit = "361";
    EXPECT_EQ(takeChannelForm(f, p).message, c.integer);
    f = showChannelParams(p);
    f.sensitivity = "abc";
    EXPECT_EQ(takeChannelForm(f, p).message, c.number);
  }
}

TEST(ChannelSensitivity, ShownTextReadsBackAsTheSameFloat) {
  // These need care in printing: 0.1 has no exact binary form, 123456.79 needs eight digits, and
  // 3.4e38 lies just below the float maximum. An empty message from checkReal means the text was
  // accepted.
  for (float v : {25.0f, 0.1f, -3.75f, 1e-7f, 123456.79f, 3.4e38f}) {
    float back = 0;
    ASSERT_TRUE(checkReal(sensitivityText(v), back).empty()) << sensitivityText(v);
    EXPECT_EQ(back, v);
  }
  EXPECT_EQ(sensitivityText(25.0f), "25");
  EXPECT_EQ(sensitivityText(0.5f), "0.5");
}

// A sensitivity no one could type (NaN, an infinity) goes back unedited as the bits that came, as
// every other value does; typed, the same text is refused.
TEST_F(EnglishChecks, AnUneditedSensitivityGoesBackBitForBit) {
  const uint32_t patterns[] = {
      0x7FC00000u,  // NaN
      0xFFC00001u,  // a negative NaN with a payload
      0x7FA00001u,  // a signalling NaN
      0x7F800000u,  // infinity
      0xFF800000u,  // minus infinity
      0x80000000u,  // minus zero
      0x00000001u,  // the smallest subnormal
      0x41200000u,  // 10
  };
  for (uint32_t bits : patterns) {
    SCOPED_TRACE(::testing::Message() << std::hex << bits);
    Reply r;
    r.i32(500 + 44, static_cast<int32_t>(bits));
    ChannelDetectParams p = ChannelDetectParams::decode(r.record(), 2);
    ChannelForm shown = showChannelParams(p);
    ChannelCheck check = takeChannelForm(shown, p);
    ASSERT_TRUE(check.ok()) << shown.sensitivity << ": " << check.message;
    ParamRecord out;
    p.encodeInto(out, 2);
    EXPECT_EQ(static_cast<uint32_t>(le32(out, 500 + 44)), bits) << shown.sensitivity;
    // The same text typed over another value is no number.
    ChannelDetectParams other;
    float typed = 0;
    std::memcpy(&typed, &bits, sizeof typed);
    if (!std::isfinite(typed)) {
      ChannelForm f = showChannelParams(other);
      f.sensitivity = shown.sensitivity;
      EXPECT_EQ(takeChannelForm(f, other).message, "Please enter a number.");
      EXPECT_EQ(other.sensitivity, 25.0f);
    }
  }
}
