// The count-line rules: the row under a click at any picture height, the bands
// for line 1 and line 2, the order of the lines, clicks outside the picture or
// without one, the messages, and the rows the lines are drawn on.
#include <gtest/gtest.h>

#include "../support/LanguageGuard.h"
#include "app/Texts.h"
#include "counting/CountLines.h"

using namespace tarvo;

namespace {

// One click and its outcome: the state before it, the picture's place on the page, the click
// point, then what must come back and what the state must be afterwards. Rows in the table are
// filled by position, so a member added or moved here shifts the meaning of every row.
struct Case {
  const char* name;
  PendingLine pending;
  int32_t line1Y, line2Y;
  PictureRect area;
  int px, py;
  bool havePicture;
  // expected
  ClickEffect effect;
  LineMessage message;
  // Equal to line1Y and line2Y unless the click is accepted; a refusal must leave both rows as
  // they were.
  int32_t line1After, line2After;
  // None after a line is placed or refused. A click outside the area, or without a picture, leaves
  // the pending line waiting for another try.
  PendingLine pendingAfter;
};

// Since 288 page pixels show 288 rows, a click at y = 20 + n falls on row n, which is why the
// table writes its points that way. The far edges are exclusive: x = 362 and y = 308 are already
// outside.
const PictureRect kView{10, 20, 352, 288};  // the picture at its own size, placed on the page

const Case kCases[] = {
    {"576 high, 100 px down: y 50, line 1 too high",
     PendingLine::Line1,
     0,
     288,
     {0, 40, 704, 576},
     5,
     140,
     true,
     ClickEffect::Refused,
     LineMessage::Line1Error,
     0,
     288,
     PendingLine::None},
    {"line 1 at 58 accepted", PendingLine::Line1, 0, 288, kView, 100, 20 + 58, true, ClickEffect::Placed,
     LineMessage::None, 58, 288, PendingLine::None},
    {"line 1 at 57 refused", PendingLine::Line1, 0, 288, kView, 100, 20 + 57, true, ClickEffect::Refused,
     LineMessage::Line1Error, 0, 288, PendingLine::None},
    {"line 2 at 230 accepted", PendingLine::Line2, 0, 288, kView, 100, 20 + 230, true, ClickEffect::Placed,
     LineMessage::None, 0, 230, PendingLine::None},
    {"line 2 at 231 refused", PendingLine::Line2, 0, 288, kView, 100, 20 + 231, true, ClickEffect::Refused,
     LineMessage::Line2Error, 0, 288, PendingLine::None},
    {"line 1 onto line 2's row", PendingLine::Line1, 0, 100, kView, 100, 20 + 100, true, ClickEffect::Placed,
     LineMessage::None, 100, 100, PendingLine::None},
    {"line 2 onto line 1's row", PendingLine::Line2, 100, 288, kView, 100, 20 + 100, true, ClickEffect::Placed,
     LineMessage::None, 100, 100, PendingLine::None},
    {"line 2 above line 1", PendingLine::Line2, 120, 288, kView, 100, 20 + 119, true, ClickEffect::Refused,
     LineMessage::Line2AboveLine1, 120, 288, PendingLine::None},
    {"line 1 below line 2", PendingLine::Line1, 60, 150, kView, 100, 20 + 151, true, ClickEffect::Refused,
     LineMessage::Line1BelowLine2, 60, 150, PendingLine::None},
    {"below line 2 wins over the band", PendingLine::Line1, 0, 40, kView, 100, 20 + 50, true, ClickEffect::Refused,
     LineMessage::Line1BelowLine2, 0, 40, PendingLine::None},
    {"above line 1 wins over the band", PendingLine::Line2, 250, 288, kView, 100, 20 + 240, true, ClickEffect::Refused,
     LineMessage::Line2AboveLine1, 250, 288, PendingLine::None},
    {"above the picture keeps line 1 pending", PendingLine::Line1, 0, 288, kView, 100, 19, true, ClickEffect::Repaint,
     LineMessage::None, 0, 288, PendingLine::Line1},
    {"bottom edge is outside", PendingLine::Line2, 0, 288, kView, 100, 20 + 288, true, ClickEffect::Repaint,
     LineMessage::None, 0, 288, PendingLine::Line2},
    {"right edge is outside", PendingLine::Line1, 0, 288, kView, 10 + 352, 100, true, ClickEffect::Repaint,
     LineMessage::None, 0, 288, PendingLine::Line1},
    {"left of the picture", PendingLine::Line1, 0, 288, kView, 9, 100, true, ClickEffect::Repaint, LineMessage::None, 0,
     288, PendingLine::Line1},
    {"no picture: nothing changes", PendingLine::Line1, 0, 288, kView, 100, 20 + 100, false, ClickEffect::Repaint,
     LineMessage::None, 0, 288, PendingLine::Line1},
    {"nothing pending", PendingLine::None, 0, 288, kView, 100, 20 + 100, true, ClickEffect::Nothing, LineMessage::None,
     0, 288, PendingLine::None},
    {"half-height picture doubles the rows",
     PendingLine::Line2,
     0,
     288,
     {0, 0, 176, 144},
     3,
     100,
     true,
     ClickEffect::Placed,
     LineMessage::None,
     0,
     200,
     PendingLine::None},
    {"rows are truncated",
     PendingLine::Line1,
     0,
     288,
     {0, 0, 352, 500},
     3,
     101,
     true,
     ClickEffect::Placed,
     LineMessage::None,
     58,
     288,
     PendingLine::None},  // 101 * 288 / 500 = 58.17
};

// Holds no state of its own; it only hands one table row to each run of the test.
class LineRules : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(LineRules, Click) {
  const Case& c = GetParam();
  // clickPicture updates this state in place, so the row and pending checks below read s, while
  // effect and message come from the returned result.
  CountLineState s{c.pending, c.line1Y, c.line2Y};
  ClickResult r = clickPicture(s, c.area, c.px, c.py, c.havePicture);
  EXPECT_EQ(r.effect, c.effect);
  EXPECT_EQ(r.message, c.message);
  EXPECT_EQ(s.line1Y, c.line1After);
  EXPECT_EQ(s.line2Y, c.line2After);
  EXPECT_EQ(s.pending, c.pendingAfter);
}

// The names use the index because gtest allows only letters, digits and underscores there, and the
// case names contain spaces. A row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, LineRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

TEST(LineRows, ClickRowAtAnyHeight) {
  EXPECT_EQ(clickRow(140, {0, 40, 704, 576}), 50);
  EXPECT_EQ(clickRow(20, kView), 0);
  EXPECT_EQ(clickRow(20 + 287, kView), 287);
  // At half height each page pixel covers two rows, so the last one gives 143 * 288 / 144 = 286
  // and row 287 cannot be reached.
  EXPECT_EQ(clickRow(143, {0, 0, 10, 144}), 286);
  EXPECT_EQ(clickRow(5, {0, 0, 10, 0}), 0);  // an empty area never divides by zero
}

// A refused line has to be chosen again: the next click changes nothing.
TEST(LineRules, RefusedLineIsNoLongerPending) {
  CountLineState s{PendingLine::Line2, 120, 288};
  EXPECT_EQ(clickPicture(s, kView, 100, 20 + 119, true).message, LineMessage::Line2AboveLine1);
  ClickResult again = clickPicture(s, kView, 100, 20 + 200, true);
  EXPECT_EQ(again.effect, ClickEffect::Nothing);
  EXPECT_EQ(s.line2Y, 288);
}

TEST(LineRules, OutsideThenInsidePlacesTheLine) {
  CountLineState s{PendingLine::Line1, 0, 288};
  // Only x is outside here: 500 is past the right edge at 362, while y = 100 is within the
  // picture.
  EXPECT_EQ(clickPicture(s, kView, 500, 100, true).effect, ClickEffect::Repaint);
  EXPECT_EQ(s.pending, PendingLine::Line1);
  EXPECT_EQ(clickPicture(s, kView, 100, 20 + 90, true).effect, ClickEffect::Placed);
  EXPECT_EQ(s.line1Y, 90);
  EXPECT_EQ(s.pending, PendingLine::None);
}

TEST(LineMessages, EveryLanguage) {
  const tarvo::testing::LanguageGuard language;
  struct Case {
    int language;
    LineMessage m;
    const char* text;
  };
  // The texts are compared byte for byte, so spelling and punctuation here must match the
  // program's strings exactly.
  const Case cases[] = {
      {0, LineMessage::Line1BelowLine2, "Conteo de linea 1 no puede contar la linea 2 bajadas"},
      {1, LineMessage::Line1BelowLine2, "计数线1不能在计数线2的下方！"},
      {2, LineMessage::Line1BelowLine2, "Count line 1 can not on count line 2 down side"},
      {0, LineMessage::Line1Error, "Conteo de linea 1 error"},
      {1, LineMessage::Line1Error, "计数线1设置错！"},
      {2, LineMessage::Line1Error, "Count line 1 error!"},
      {0, LineMessage::Line2AboveLine1, "Conteo de liena 2 no puede contar liena 1 subidas"},
      {1, LineMessage::Line2AboveLine1, "计数线2不能在计数线1的上方！"},
      {2, LineMessage::Line2AboveLine1, "Count line 2 can not on count line 1 up side"},
      {0, LineMessage::Line2Error, "Conteo de linea 2 error"},
      {1, LineMessage::Line2Error, "计数线2设置错！"},
      {2, LineMessage::Line2Error, "Count line 2 error!"},
      {7, LineMessage::Line2Error, "计数线2设置错！"},  // any other language id is Chinese
  };
  for (const Case& c : cases) {
    // lineMessageText takes no language argument, so the id has to be set before each lookup.
    setLanguageId(c.language);
    EXPECT_STREQ(lineMessageText(c.m), c.text);
  }
  // EXPECT_STREQ tells a null pointer from an empty string, so None has to give a real, empty
  // text.
  EXPECT_STREQ(lineMessageText(LineMessage::None), "");
}

// In the bottom-up picture line y lies on row 288 - y, 2 pixels wide (OpenCV covers the rows beside it).
TEST(LinePicture, LinesOnTheirStoredRows) {
  cv::Mat clean(288, 704, CV_8UC3, cv::Scalar(40, 50, 60));
  // The right half gets another colour so that a picture cut from the wrong half of the 704-pixel
  // image would fail the ground checks.
  clean(cv::Rect(352, 0, 352, 288)).setTo(cv::Scalar(1, 2, 3));
  cv::Mat p = countLinePicture(clean, 100, 200);
  ASSERT_EQ(p.cols, 352);
  ASSERT_EQ(p.rows, 288);
  // OpenCV keeps channels as blue, green, red, so (0, 255, 255) is yellow and (255, 255, 0) cyan.
  const cv::Vec3b yellow(0, 255, 255), cyan(255, 255, 0), ground(40, 50, 60);
  // Both end columns and the middle are sampled, as the lines must span the full width.
  for (int x : {0, 175, 351}) {
    for (int row : {187, 188, 189}) EXPECT_EQ(p.at<cv::Vec3b>(row, x), yellow) << x << "," << row;
    for (int row : {87, 88, 89}) EXPECT_EQ(p.at<cv::Vec3b>(row, x), cyan) << x << "," << row;
    for (int row : {186, 190, 86, 90}) EXPECT_EQ(p.at<cv::Vec3b>(row, x), ground) << x << "," << row;
  }
  EXPECT_EQ(p.at<cv::Vec3b>(0, 0), ground);
  // The clean image itself is not drawn on.
  EXPECT_EQ(clean.at<cv::Vec3b>(188, 10), ground);
}

TEST(LinePicture, NoImageNoPicture) {
  EXPECT_TRUE(countLinePicture(cv::Mat(), 100, 200).empty());
  // A single-channel image of the right size is refused just like an empty one.
  EXPECT_TRUE(countLinePicture(cv::Mat(288, 704, CV_8UC1, cv::Scalar(0)), 100, 200).empty());
  // Device values far outside the view draw nothing and do not overflow.
  cv::Mat clean(288, 704, CV_8UC3, cv::Scalar(7, 7, 7));
  // 288 - INT32_MIN is 2147483936, which does not fit in 32 bits.
  cv::Mat p = countLinePicture(clean, INT32_MIN, INT32_MAX);
  // countNonZero accepts one channel only, so reshape(1) lays the three colour channels side by
  // side first; any byte that is not 7 would be counted.
  EXPECT_EQ(cv::countNonZero(p.reshape(1) != 7), 0);
}
