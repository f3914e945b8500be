// Picture building: count lines, colours, halves, the vertical flip, and the overlay
// with its texts, clipped boxes and arrows.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "livepage/PictureBuilder.h"

using namespace tarvo;

namespace {

const cv::Vec3b YELLOW(0, 255, 255), CYAN(255, 255, 0), GREEN(0, 255, 0), MAGENTA(255, 0, 255);

// Stored images are bottom-up: upright row y is stored row rows-1-y.
cv::Vec3b upright(const cv::Mat& stored, int x, int y) { return stored.at<cv::Vec3b>(stored.rows - 1 - y, x); }

int countColour(const cv::Mat& img, const cv::Vec3b& c, cv::Rect r = {}) {
  if (r.area() == 0) r = cv::Rect(0, 0, img.cols, img.rows);
  int n = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) n += img.at<cv::Vec3b>(y, x) == c;
  return n;
}

// Two 960 x 576 frames: the first dark in its top quarter and its left quarter, the second plain.
Bytes twoFrames(uint8_t second = 200) {
  Bytes b(static_cast<size_t>(CAMERA_FRAME_BYTES) * 2, 0);
  for (int y = 0; y < CAMERA_FRAME_HEIGHT; ++y)
    for (int x = 0; x < CAMERA_FRAME_WIDTH; ++x)
      b[static_cast<size_t>(y) * CAMERA_FRAME_WIDTH + x] = (y < 144 || x < 240) ? 20 : 120;
  std::fill(b.begin() + CAMERA_FRAME_BYTES, b.end(), second);
  return b;
}

TEST(ChannelPicture, SizesAndHalves) {
  ChannelPicture p = buildChannelPicture(twoFrames(), 150, 200);
  ASSERT_EQ(p.viewImage().size(), cv::Size(704, 288));
  ASSERT_EQ(p.cleanImage().size(), cv::Size(704, 288));
  ASSERT_EQ(p.viewImage().type(), CV_8UC3);
  // Right half of the view: the second frame, grey in all three samples, no lines.
  for (int y : {0, 150, 200, 287}) EXPECT_EQ(upright(p.viewImage(), 500, y), cv::Vec3b(200, 200, 200)) << y;
  // The clean image's right half is never written.
  EXPECT_EQ(cv::countNonZero(p.cleanImage()(cv::Rect(352, 0, 352, 288)).reshape(1)), 0);
}

TEST(ChannelPicture, CountLinesAreInTheLeftHalfOfTheViewOnly) {
  const int y1 = 150, y2 = 200;
  ChannelPicture p = buildChannelPicture(twoFrames(), y1, y2);
  for (int x : {0, 100, 351}) {
    EXPECT_EQ(upright(p.viewImage(), x, y1), YELLOW) << x;
    EXPECT_EQ(upright(p.viewImage(), x, y2), CYAN) << x;
  }
  // Two pixels thick: the library's thick line covers the rows next to y, and no further.
  for (int dy : {-1, 1}) {
    EXPECT_EQ(upright(p.viewImage(), 200, y1 + dy), YELLOW);
    EXPECT_EQ(upright(p.viewImage(), 200, y2 + dy), CYAN);
  }
  for (int dy : {-2, 2}) {
    EXPECT_EQ(upright(p.viewImage(), 200, y1 + dy), cv::Vec3b(120, 120, 120));
    EXPECT_EQ(upright(p.viewImage(), 200, y2 + dy), cv::Vec3b(120, 120, 120));
  }
  EXPECT_EQ(countColour(p.viewImage(), YELLOW, cv::Rect(352, 0, 352, 288)), 0);
  EXPECT_EQ(countColour(p.viewImage(), CYAN, cv::Rect(352, 0, 352, 288)), 0);
  // The clean image has the same frame without any line.
  EXPECT_EQ(countColour(p.cleanImage(), YELLOW) + countColour(p.cleanImage(), CYAN), 0);
  EXPECT_EQ(upright(p.cleanImage(), 200, y1), cv::Vec3b(120, 120, 120));
}

TEST(ChannelPicture, StoredBottomUpAndNotMirrored) {
  ChannelPicture p = buildChannelPicture(twoFrames(), 280, 281);
  // Upright: the top quarter (rows 0..71 of 288) and the left quarter (x 0..87 of 352) are dark.
  EXPECT_EQ(upright(p.cleanImage(), 200, 10), cv::Vec3b(20, 20, 20));
  EXPECT_EQ(upright(p.cleanImage(), 200, 250), cv::Vec3b(120, 120, 120));
  EXPECT_EQ(upright(p.cleanImage(), 10, 250), cv::Vec3b(20, 20, 20));
  EXPECT_EQ(upright(p.cleanImage(), 300, 250), cv::Vec3b(120, 120, 120));
  // Stored row 0 is the bottom of the picture.
  EXPECT_EQ(p.cleanImage().at<cv::Vec3b>(0, 200), cv::Vec3b(120, 120, 120));
  EXPECT_EQ(p.cleanImage().at<cv::Vec3b>(287, 200), cv::Vec3b(20, 20, 20));
  EXPECT_EQ(p.viewImage().at<cv::Vec3b>(287, 200), cv::Vec3b(20, 20, 20));
}

TEST(ChannelPicture, ScalingIsBilinear) {
  // A frame of alternating 0/255 columns averages out when 960 columns become 352.
  Bytes b(static_cast<size_t>(CAMERA_FRAME_BYTES) * 2, 0);
  for (size_t i = 0; i < static_cast<size_t>(CAMERA_FRAME_BYTES); ++i) b[i] = (i % 2) ? 255 : 0;
  ChannelPicture p = buildChannelPicture(b, -10, -10);
  cv::Mat grey(CAMERA_FRAME_HEIGHT, CAMERA_FRAME_WIDTH, CV_8UC1, b.data()), colour, expect;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  cv::resize(colour, expect, cv::Size(352, 288), 0, 0, cv::INTER_LINEAR);
  cv::flip(expect, expect, 0);
  EXPECT_EQ(cv::norm(p.cleanImage()(cv::Rect(0, 0, 352, 288)), expect, cv::NORM_INF), 0);
  cv::Mat nearest;
  cv::resize(colour, nearest, cv::Size(352, 288), 0, 0, cv::INTER_NEAREST);
  cv::flip(nearest, nearest, 0);
  EXPECT_GT(cv::norm(p.cleanImage()(cv::Rect(0, 0, 352, 288)), nearest, cv::NORM_INF), 0);
}

TEST(ChannelPicture, ShortDataReadsAsBlack) {
  Bytes b(1000, 90);
  ChannelPicture p = buildChannelPicture(b, 0, 0);
  EXPECT_EQ(upright(p.viewImage(), 500, 100), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(upright(p.cleanImage(), 300, 280), cv::Vec3b(0, 0, 0));
}

TEST(AuxImage, GreyToColourFlipped) {
  Bytes g(6 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) g[static_cast<size_t>(y * 6 + x)] = static_cast<uint8_t>(10 * y + x);
  cv::Mat kept = buildAuxImage(g, 6, 4);
  ASSERT_EQ(kept.type(), CV_8UC1);
  EXPECT_EQ(kept.at<uint8_t>(0, 0), 0);  // kept upright
  cv::Mat m = storedImage(kept);
  ASSERT_EQ(m.size(), cv::Size(6, 4));
  ASSERT_EQ(m.type(), CV_8UC3);
  EXPECT_EQ(m.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 30, 30));  // stored row 0 = last row
  EXPECT_EQ(m.at<cv::Vec3b>(3, 5), cv::Vec3b(5, 5, 5));
  EXPECT_TRUE(buildAuxImage(g, 0, 4).empty());
}

// ---- overlay ----

constexpr int W = 352, H = 288;
Bytes plain(uint8_t v = 60) { return Bytes(static_cast<size_t>(W * H), v); }

OverlayHeader header(int n, int y1 = 100, int y2 = 200) {
  OverlayHeader h;
  h.n = n;
  h.total = W * H;
  h.line1Y = y1;
  h.line2Y = y2;
  return h;
}

TEST(Overlay, NoTracksGivesTextsAndLinesOnly) {
  cv::Mat f = drawOverlayFrame(plain(), W, H, header(0), 12, 34);
  ASSERT_EQ(f.size(), cv::Size(W, H));
  for (int x : {0, 176, W - 1}) {
    EXPECT_EQ(f.at<cv::Vec3b>(100, x), YELLOW);
    EXPECT_EQ(f.at<cv::Vec3b>(200, x), CYAN);
  }
  // One pixel thick.
  EXPECT_EQ(f.at<cv::Vec3b>(99, 50), cv::Vec3b(60, 60, 60));
  EXPECT_EQ(f.at<cv::Vec3b>(101, 50), cv::Vec3b(60, 60, 60));
  EXPECT_EQ(countColour(f, GREEN) + countColour(f, MAGENTA), 0);
  // Red text in the top-left corner only; anti-aliased, so mostly red blended into the grey.
  auto reddish = [&](cv::Rect r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) {
        cv::Vec3b p = f.at<cv::Vec3b>(y, x);
        n += p[2] > p[1] + 40 && p[0] == p[1];
      }
    return n;
  };
  EXPECT_GT(reddish(cv::Rect(0, 0, 90, 27)), 40);
  EXPECT_EQ(reddish(cv::Rect(0, 0, W, H)), reddish(cv::Rect(0, 0, 90, 27)));
  cv::Mat expect = cv::Mat(H, W, CV_8UC3, cv::Scalar(60, 60, 60));
  cv::putText(expect, "In:12", {1, 13}, cv::FONT_HERSHEY_PLAIN, 1.0, cv::Scalar(0, 0, 255), 1, cv::LINE_AA);
  cv::putText(expect, "Out:34", {1, 24}, cv::FONT_HERSHEY_PLAIN, 1.0, cv::Scalar(0, 0, 255), 1, cv::LINE_AA);
  EXPECT_EQ(cv::norm(f(cv::Rect(0, 0, 90, 27)), expect(cv::Rect(0, 0, 90, 27)), cv::NORM_INF), 0);
}

TEST(Overlay, BoxCentredAt3Point5Width20IsClippedToLeft0Right13) {
  TrackRecord t;
  t.boxWidth = 20;
  t.boxHeight = 20;
  t.centreX = 3.5f;
  t.centreY = 100.0f;
  TrackBox b = trackBox(t, W, H);
  EXPECT_EQ(b.topLeft, cv::Point(0, 90));
  EXPECT_EQ(b.bottomRight, cv::Point(13, 110));

  OverlayHeader h = header(1, -5, -5);
  h.tracks[0] = t;
  cv::Mat f = drawOverlayFrame(plain(), W, H, h, 0, 0);
  EXPECT_EQ(f.at<cv::Vec3b>(100, 0), GREEN);
  EXPECT_EQ(f.at<cv::Vec3b>(100, 13), GREEN);
  EXPECT_EQ(f.at<cv::Vec3b>(100, 14), cv::Vec3b(60, 60, 60));
  EXPECT_EQ(f.at<cv::Vec3b>(90, 7), GREEN);
  EXPECT_EQ(f.at<cv::Vec3b>(110, 7), GREEN);
  EXPECT_EQ(f.at<cv::Vec3b>(111, 7), cv::Vec3b(60, 60, 60));
}

// The frame the page keeps (blue-green-red-unused, drawn into the previous frame's pixels) holds
// exactly the pixels of the blue-green-red one, tracks, arrows and texts included.
TEST(Overlay, FourChannelFrameDrawnIntoAReusedOneMatchesTheThreeChannelFrame) {
  OverlayHeader h = header(3, 60, 220);
  for (int i = 0; i < 3; ++i) {
    h.tracks[static_cast<size_t>(i)].direction = 1 + i % 2;
    h.tracks[static_cast<size_t>(i)].boxWidth = 50;
    h.tracks[static_cast<size_t>(i)].boxHeight = 40;
    h.tracks[static_cast<size_t>(i)].centreX = 40.5f + 110 * i;
    h.tracks[static_cast<size_t>(i)].centreY = 70.25f + 60 * i;
  }
  cv::Mat reused(H, W, CV_8UC4, cv::Scalar(9, 9, 9, 9));  // stale pixels of an earlier frame
  const uint8_t* pixels = reused.data;
  drawOverlayFrame(plain(), W, H, h, 5, 6, reused, 4);
  EXPECT_EQ(reused.data, pixels);
  cv::Mat asBgr;
  cv::cvtColor(reused, asBgr, cv::COLOR_BGRA2BGR);
  cv::Mat want = drawOverlayFrame(plain(), W, H, h, 5, 6), diff;
  cv::absdiff(asBgr, want, diff);
  EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
  EXPECT_GT(countColour(want, GREEN) + countColour(want, MAGENTA), 100);  // the tracks are there to compare
  EXPECT_EQ(storedImage(reused).type(), CV_8UC3);
  double lowest = 0;
  cv::Mat unused;
  cv::extractChannel(reused, unused, 3);
  cv::minMaxLoc(unused, &lowest);
  EXPECT_EQ(lowest, 255);  // the painter reads the fourth sample as opaque only when it is 255
}

TEST(Overlay, BoxClippedAtTheFarEdges) {
  TrackRecord t;
  t.boxWidth = 41;   // half width 20 (truncated)
  t.boxHeight = -7;  // half height -3: truncated towards zero
  t.centreX = 345.9f;
  t.centreY = 286.5f;
  TrackBox b = trackBox(t, W, H);
  EXPECT_EQ(b.topLeft, cv::Point(325, 289));      // 286.5 + 3 truncated, not clipped at the top
  EXPECT_EQ(b.bottomRight, cv::Point(352, 283));  // 365.9 above w gives w; 283.5 truncated
}

struct ArrowCase {
  int direction, counter1, counter2;
  bool drawn;
  cv::Point tail, head1, head2;
};

TEST(Overlay, ArrowsFollowDirectionAndCounters) {
  // Centre (100.7, 100.9) truncates to (100, 100). Heads: 17 px at 180 +- 15 degrees from the shaft.
  const std::vector<ArrowCase> cases = {
      {1, 5, 99, true, {100, H - 10}, {95, 116}, {104, 116}},
      {1, 9, 0, true, {100, H - 10}, {95, 116}, {104, 116}},
      {1, 10, 0, false, {}, {}, {}},
      {2, 0, 3, true, {100, 10}, {104, 83}, {95, 83}},
      {2, 0, 10, false, {}, {}, {}},
      {3, 0, 0, false, {}, {}, {}},
  };
  for (const ArrowCase& k : cases) {
    SCOPED_TRACE(::testing::Message() << "direction " << k.direction << " counters " << k.counter1 << "/"
                                      << k.counter2);
    OverlayHeader h = header(1, -5, -5);
    TrackRecord& t = h.tracks[0];
    t.direction = k.direction;
    t.state1Counter = k.counter1;
    t.state2Counter = k.counter2;
    t.centreX = 100.7f;
    t.centreY = 100.9f;
    cv::Mat f = drawOverlayFrame(plain(), W, H, h, 0, 0);
    if (!k.drawn) {
      EXPECT_EQ(countColour(f, MAGENTA), 0);
      continue;
    }
    EXPECT_EQ(f.at<cv::Vec3b>(k.tail), MAGENTA);
    EXPECT_EQ(f.at<cv::Vec3b>(k.head1), MAGENTA);
    EXPECT_EQ(f.at<cv::Vec3b>(k.head2), MAGENTA);
    EXPECT_EQ(f.at<cv::Vec3b>((k.tail.y + 100) / 2, 100), MAGENTA);  // the shaft
    // Left of the shaft lies one head stroke only, drawn 4-connected.
    cv::Mat four = cv::Mat::zeros(H, W, CV_8UC3), eight = four.clone();
    cv::Point left = k.head1.x < 100 ? k.head1 : k.head2;
    cv::line(four, {100, 100}, left, cv::Scalar(255, 0, 255), 1, cv::LINE_4);
    cv::line(eight, {100, 100}, left, cv::Scalar(255, 0, 255), 1, cv::LINE_8);
    cv::Rect strip(0, 0, 100, H);
    EXPECT_EQ(countColour(f, MAGENTA, strip), countColour(four, MAGENTA, strip));
    EXPECT_NE(countColour(four, MAGENTA, strip), countColour(eight, MAGENTA, strip));
  }
}

TEST(Overlay, OnlyTheFirstNTracksAreDrawnAndBadCentresAreSkipped) {
  OverlayHeader h = header(1, -5, -5);
  h.tracks[0].boxWidth = 10;
  h.tracks[0].boxHeight = 10;
  h.tracks[0].centreX = 50;
  h.tracks[0].centreY = 50;
  h.tracks[1] = h.tracks[0];
  h.tracks[1].centreX = 200;
  cv::Mat f = drawOverlayFrame(plain(), W, H, h, 0, 0);
  EXPECT_EQ(f.at<cv::Vec3b>(50, 45), GREEN);
  EXPECT_EQ(f.at<cv::Vec3b>(50, 195), cv::Vec3b(60, 60, 60));

  h.n = 1;
  h.tracks[0].centreX = std::numeric_limits<float>::quiet_NaN();
  h.tracks[0].direction = 1;
  EXPECT_NO_THROW(f = drawOverlayFrame(plain(), W, H, h, 0, 0));
  EXPECT_EQ(countColour(f, GREEN) + countColour(f, MAGENTA), 0);
  h.tracks[0].centreX = 3.0e38f;  // far outside: drawn clipped, never undefined
  EXPECT_NO_THROW(f = drawOverlayFrame(plain(), W, H, h, 0, 0));
}

}  // namespace
