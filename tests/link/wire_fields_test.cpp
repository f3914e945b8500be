#include <gtest/gtest.h>

#include <string>

#include "link/WireFields.h"

using namespace tarvo;
using namespace tarvo::wire;

namespace {

struct Sample {
  int32_t n = 0;
  char c = 0;
  int small = 0;
  uint16_t pair[2] = {0, 0};
  std::string name;
  uint32_t seen = 0;
};

struct FitCase {
  Fit fit;
  std::string text;
  std::string field;  // the 4 bytes written over a field of 0xAA
};

class TextFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(TextFit, WritesTheFieldAsItsFitSays) {
  const FitCase& c = GetParam();
  const auto l = layout<Sample>(6, text(1, 4, &Sample::name, c.fit));
  Bytes out(6, 0xAA);
  Sample s;
  s.name = c.text;
  l.writeAt(out.data(), 0, s);
  EXPECT_EQ(std::string(out.begin() + 1, out.begin() + 5), c.field);
  EXPECT_EQ(out[0], 0xAA);  // nothing outside the field is touched
  EXPECT_EQ(out[5], 0xAA);
}

INSTANTIATE_TEST_SUITE_P(Fits, TextFit,
                         ::testing::Values(FitCase{Fit::Whole, "ab", std::string("ab\0\0", 4)},
                                           FitCase{Fit::Whole, "abcd", "abcd"}, FitCase{Fit::Whole, "abcdef", "abcd"},
                                           FitCase{Fit::EndingZero, "ab", std::string("ab\0\xAA", 4)},
                                           FitCase{Fit::EndingZero, "abcdef", "abc\xAA"},
                                           FitCase{Fit::Terminated, "abc", std::string("abc\0", 4)},
                                           FitCase{Fit::Terminated, "abcd", "abcd"},
                                           FitCase{Fit::Terminated, "abcde", std::string("abc\0", 4)}));

TEST(WireFields, OneTableDecodesWhatItEncodesAndReadsNothingPastTheBytes) {
  const auto l = layout<Sample>(16, i32(0, &Sample::n), u8(4, &Sample::c), i8(5, &Sample::small),
                                nums<uint16_t>(6, 2, &Sample::pair), readOnly(u32(12, &Sample::seen)),
                                Fixed<Sample, uint16_t>{10, 0x3412});
  Sample s;
  s.n = -2;
  s.c = 'A';
  s.small = 200;  // sent as its low byte, read back signed
  s.pair[0] = 0x0102;
  s.pair[1] = 0xFFFF;
  s.seen = 7;  // never sent
  const Bytes b = l.encode(s);
  EXPECT_EQ(b, (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 'A', 200, 0x02, 0x01, 0xFF, 0xFF, 0x12, 0x34, 0, 0, 0, 0}));

  Bytes withSeen = b;
  withSeen[12] = 9;
  const Sample back = l.decode(withSeen);
  EXPECT_EQ(back.n, -2);
  EXPECT_EQ(back.c, 'A');
  EXPECT_EQ(back.small, -56);
  EXPECT_EQ(back.pair[1], 0xFFFF);
  EXPECT_EQ(back.seen, 9u);

  // Eight bytes came: the number at 6 is whole, the one at 8 and the read-only word are not.
  const Sample cut = l.decode(ByteView(b.data(), 8));
  EXPECT_EQ(cut.pair[0], 0x0102);
  EXPECT_EQ(cut.pair[1], 0);
  EXPECT_EQ(cut.seen, 0u);
}

}  // namespace
