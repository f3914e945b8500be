// Payloads of the system test commands, from byte vectors.
#include <gtest/gtest.h>

#include "../support/LanguageGuard.h"
#include "app/Texts.h"
#include "factorytest/TestCommands.h"

using namespace tarvo;

namespace {

// One tick box per payload byte, in the same order.
struct DebugCase {
  std::array<bool, 6> boxes;
  Bytes payload;
};

TEST(DebugOption, RemapImageAloneWins) {
  // The sixth box overrides the others: with it ticked the payload is 0 0 0 0 0 1 whatever else is
  // set. Without it, each ticked box sets its own byte to 1.
  const DebugCase cases[] = {
      {{false, false, false, false, false, false}, {0, 0, 0, 0, 0, 0}},
      {{true, true, true, true, true, true}, {0, 0, 0, 0, 0, 1}},
      {{true, false, false, false, false, true}, {0, 0, 0, 0, 0, 1}},
      {{true, false, false, false, false, false}, {1, 0, 0, 0, 0, 0}},
      {{false, true, false, true, false, false}, {0, 1, 0, 1, 0, 0}},
      {{false, false, true, false, true, false}, {0, 0, 1, 0, 1, 0}},
      {{true, true, true, true, true, false}, {1, 1, 1, 1, 1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(debugOptionPayload(c.boxes), c.payload);
}

TEST(PassengerCount, TwelveBytesOfThreeWords) {
  struct Case {
    bool ticked;
    int32_t channel, number;
    Bytes payload;
  };
  // The words are the tick, the channel and the number, each low byte first. 70000 is 0x00011170,
  // giving 70 11 01 00, and -3 is stored as FD FF FF FF.
  const Case cases[] = {
      {true, 1, 5, {1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0}},
      {false, 0, -3, {0, 0, 0, 0, 0, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}},
      {true, 0, 70000, {1, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(passengerCountPayload(c.ticked, c.channel, c.number), c.payload);
}

TEST(InputTest, CodesAndSwitchPayload) {
  // The code is 28 plus the input number at both tested inputs.
  EXPECT_EQ(inputTestCode(1), 29u);
  EXPECT_EQ(inputTestCode(4), 32u);
  EXPECT_EQ(inputTestPayload(0), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(inputTestPayload(1), (Bytes{1, 0, 0, 0}));
}

TEST(InputTest, TextsFollowTheSwitchInEveryLanguage) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  EXPECT_STREQ(inputTestText(2, 0), "IO2 IN Earthing Test");
  EXPECT_STREQ(inputTestText(2, 1), "IO2 Input 5~25V Test");
  EXPECT_STREQ(inputTestText(4, 1), "IO4 Input 5~25V Test");
  setLanguageId(0);
  EXPECT_STREQ(inputTestText(1, 1), "IO1 Input 5~25V Test");
  setLanguageId(1);
  EXPECT_STREQ(inputTestText(3, 0), "IO3输入口接地测试");
  EXPECT_STREQ(inputTestText(3, 1), "IO3输入口接5~25V测试");
}

}  // namespace
