/*
 * Turns grey bytes from the device into pictures. Two large frames are shrunk side by side into
 * one channel picture, auxiliary images are copied at their own size, and overlay frames are
 * coloured and marked with counts, lines, boxes and arrows. All of them read their input through
 * greyView, so a short payload gives black pixels instead of a read past its end. Channel pictures
 * stay grey until one of their drawing methods colours them. Stored images are flipped last,
 * because the count lines are given in upright rows.
 */
#include "livepage/PictureBuilder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <opencv2/imgproc.hpp>

namespace tarvo {

namespace {

// Blue, green, red; the fourth sample, unused, stays 255 in a four-channel frame as the painter expects.
const cv::Scalar YELLOW(0, 255, 255, 255);
const cv::Scalar CYAN(255, 255, 0, 255);
const cv::Scalar RED(0, 0, 255, 255);
const cv::Scalar GREEN(0, 255, 0, 255);
const cv::Scalar MAGENTA(255, 0, 255, 255);

// Truncation towards zero, with device values far outside any frame held at a drawable range
// (a float beyond int's range would otherwise make the conversion undefined).
int truncClamped(double v) {
  // An input of 2e9 becomes 1,000,000, and infinities are held too. NaN fails both comparisons and
  // would reach the cast, so callers must exclude it first, as drawOverlayFrame does with
  // isfinite.
  constexpr double LIMIT = 1e6;
  if (v > LIMIT) v = LIMIT;
  if (v < -LIMIT) v = -LIMIT;
  return static_cast<int>(v);
}

// One 960 x 576 frame scaled bilinearly into `dst` (352 x 288 grey, may be a region).
void frameToHalf(ByteView frames, size_t offset, cv::Mat& dst) {
  // The test comes before the subtraction, which would wrap around for an offset past the end. An
  // empty part makes greyView return zeros, so that half of the picture turns black.
  ByteView part = offset < frames.size ? ByteView(frames.data + offset, frames.size - offset) : ByteView();
  cv::Mat grey = greyView(part, CAMERA_FRAME_WIDTH, CAMERA_FRAME_HEIGHT);
  // `dst` already has the requested size and type, so resize writes through the region into the
  // parent picture instead of allocating a new one.
  cv::resize(grey, dst, dst.size(), 0, 0, cv::INTER_LINEAR);
}

const cv::Rect LEFT_HALF(0, 0, VIEW_HALF_WIDTH, VIEW_HEIGHT);
const cv::Rect RIGHT_HALF(VIEW_HALF_WIDTH, 0, VIEW_HALF_WIDTH, VIEW_HEIGHT);

}  // namespace

cv::Mat greyView(ByteView grey, int w, int h) {
  if (w <= 0 || h <= 0) return cv::Mat();
  size_t need = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Borrows the caller's bytes, casting const away because the constructor takes a plain pointer.
  // Treat the result as read-only and drop it before the payload goes away.
  if (grey.size >= need) return cv::Mat(h, w, CV_8UC1, const_cast<uint8_t*>(grey.data));
  cv::Mat m = cv::Mat::zeros(h, w, CV_8UC1);
  if (grey.size) std::memcpy(m.data, grey.data, grey.size);
  return m;
}

void buildChannelPicture(ByteView frames, int line1Y, int line2Y, ChannelPicture& p) {
  // Keeps the present buffer when size and type match, so any other cv::Mat sharing these pixels
  // sees them change.
  p.grey.create(VIEW_HEIGHT, VIEW_WIDTH, CV_8UC1);
  p.line1Y = line1Y;
  p.line2Y = line2Y;
  cv::Mat left = p.grey(LEFT_HALF), right = p.grey(RIGHT_HALF);
  frameToHalf(frames, 0, left);
  frameToHalf(frames, CAMERA_FRAME_BYTES, right);
}

ChannelPicture buildChannelPicture(ByteView frames, int line1Y, int line2Y) {
  ChannelPicture p;
  buildChannelPicture(frames, line1Y, line2Y, p);
  return p;
}

void ChannelPicture::drawView(cv::Mat& out) const {
  if (grey.empty()) {
    out.release();
    return;
  }
  cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
  // Drawn into the left half itself, so a line stops at its edge.
  cv::Mat e = out(LEFT_HALF);
  cv::line(e, cv::Point(0, line1Y), cv::Point(VIEW_HALF_WIDTH, line1Y), YELLOW, 2, cv::LINE_8);
  cv::line(e, cv::Point(0, line2Y), cv::Point(VIEW_HALF_WIDTH, line2Y), CYAN, 2, cv::LINE_8);
}

void ChannelPicture::drawLeftView(cv::Mat& out) const {
  if (grey.empty()) {
    out.release();
    return;
  }
  // Converts only the left half, giving the same pixels as the left of drawView without colouring
  // the right.
  cv::cvtColor(grey(LEFT_HALF), out, cv::COLOR_GRAY2BGR);
  cv::line(out, cv::Point(0, line1Y), cv::Point(VIEW_HALF_WIDTH, line1Y), YELLOW, 2, cv::LINE_8);
  cv::line(out, cv::Point(0, line2Y), cv::Point(VIEW_HALF_WIDTH, line2Y), CYAN, 2, cv::LINE_8);
}

cv::Mat ChannelPicture::viewImage() const {
  cv::Mat v;
  drawView(v);
  // Flipped after the lines are drawn: upright row 100 lands on stored row 187 (288 - 1 - 100).
  if (!v.empty()) cv::flip(v, v, 0);
  return v;
}

cv::Mat ChannelPicture::cleanImage() const {
  if (grey.empty()) return cv::Mat();
  cv::Mat c = cv::Mat::zeros(VIEW_HEIGHT, VIEW_WIDTH, CV_8UC3);
  // A region of `c` with the size and type cvtColor needs, so the colours land in `c` itself and
  // the right half keeps its zeros.
  cv::Mat left = c(LEFT_HALF);
  cv::cvtColor(grey(LEFT_HALF), left, cv::COLOR_GRAY2BGR);
  cv::flip(c, c, 0);
  return c;
}

// Leaves `into` with pixels of its own, since greyView may only borrow the payload; a size not
// above 0 empties it.
void buildAuxImage(ByteView grey, int w, int h, cv::Mat& into) {
  if (w <= 0 || h <= 0) {
    into.release();
    return;
  }
  greyView(grey, w, h).copyTo(into);  // reuses `into` when it has the size already
}

cv::Mat buildAuxImage(ByteView grey, int w, int h) {
  cv::Mat m;
  buildAuxImage(grey, w, h, m);
  return m;
}

// The reference returned is either `upright` or `out`, so both must outlive its use. An empty
// image or another pixel type gives an emptied `out`.
const cv::Mat& uprightColour(const cv::Mat& upright, cv::Mat& out) {
  if (!upright.empty() && upright.type() == CV_8UC3) return upright;
  if (upright.empty() || (upright.type() != CV_8UC1 && upright.type() != CV_8UC4)) {
    out.release();
    return out;
  }
  cv::cvtColor(upright, out, upright.type() == CV_8UC1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR);
  return out;
}

cv::Mat storedImage(const cv::Mat& upright) {
  cv::Mat scratch;
  const cv::Mat& colour = uprightColour(upright, scratch);
  cv::Mat stored;
  // Flips into a separate image, because `colour` may be the caller's own picture, which must stay
  // upright.
  if (!colour.empty()) cv::flip(colour, stored, 0);
  return stored;
}

void drawArrow(cv::Mat& img, cv::Point p1, cv::Point p2, const cv::Scalar& colour, int headLength, double headAngle,
               int thickness, int lineType) {
  // The angle from the tip p2 back towards p1; the two head strokes leave the tip at this angle
  // plus and minus headAngle. From (100,278) to (100,150) it is 90 degrees, and the default head
  // ends at (95,166) and (104,166).
  double theta = std::atan2(static_cast<double>(p1.y - p2.y), static_cast<double>(p1.x - p2.x));
  double a = headAngle * 3.1415926 / 180;
  cv::line(img, p1, p2, colour, thickness, lineType);
  cv::Point h1(truncClamped(p2.x + headLength * std::cos(theta + a)),
               truncClamped(p2.y + headLength * std::sin(theta + a)));
  cv::Point h2(truncClamped(p2.x + headLength * std::cos(theta - a)),
               truncClamped(p2.y + headLength * std::sin(theta - a)));
  cv::line(img, p2, h1, colour, thickness, lineType);
  cv::line(img, p2, h2, colour, thickness, lineType);
}

TrackBox trackBox(const TrackRecord& t, int w, int h) {
  // Halves are whole numbers, so a width of 41 gives 20 on each side. Around centre 10 that spans
  // -10 to 30, and the left edge is then held at 0.
  int halfW = t.boxWidth / 2;
  int halfH = t.boxHeight / 2;
  double cx = t.centreX, cy = t.centreY;
  double left = cx - halfW, top = cy - halfH, right = cx + halfW, bottom = cy + halfH;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right > w) right = w;
  if (bottom > h) bottom = h;
  return {cv::Point(truncClamped(left), truncClamped(top)), cv::Point(truncClamped(right), truncClamped(bottom))};
}

cv::Mat drawOverlayFrame(ByteView grey, int w, int h, const OverlayHeader& head, int getOn, int getOff) {
  cv::Mat frame;
  drawOverlayFrame(grey, w, h, head, getOn, getOff, frame);
  return frame;
}

void drawOverlayFrame(ByteView grey, int w, int h, const OverlayHeader& head, int getOn, int getOff, cv::Mat& frame,
                      int channels) {
  cv::Mat g = greyView(grey, w, h);
  if (g.empty()) {
    frame.release();
    return;
  }
  cv::cvtColor(g, frame, channels == 4 ? cv::COLOR_GRAY2BGRA : cv::COLOR_GRAY2BGR);

  char text[32];
  std::snprintf(text, sizeof text, "In:%d", getOn);
  cv::putText(frame, text, cv::Point(1, 13), cv::FONT_HERSHEY_PLAIN, 1.0, RED, 1, cv::LINE_AA);
  std::snprintf(text, sizeof text, "Out:%d", getOff);
  cv::putText(frame, text, cv::Point(1, 24), cv::FONT_HERSHEY_PLAIN, 1.0, RED, 1, cv::LINE_AA);

  cv::line(frame, cv::Point(0, head.line1Y), cv::Point(w, head.line1Y), YELLOW, 1, cv::LINE_8);
  cv::line(frame, cv::Point(0, head.line2Y), cv::Point(w, head.line2Y), CYAN, 1, cv::LINE_8);

  // Held to the capacity of the track array; a count of zero or below simply draws no tracks.
  int n = std::min(head.n, OverlayHeader::MAX_TRACKS);
  for (int i = 0; i < n; ++i) {
    const TrackRecord& t = head.tracks[static_cast<size_t>(i)];
    if (!std::isfinite(t.centreX) || !std::isfinite(t.centreY)) continue;  // nothing sensible to draw
    TrackBox box = trackBox(t, w, h);
    cv::rectangle(frame, box.topLeft, box.bottomRight, GREEN, 1, cv::LINE_8);
    cv::Point centre(truncClamped(t.centreX), truncClamped(t.centreY));
    // Direction 1 comes from 10 rows above the bottom edge, direction 2 from row 10, each straight
    // along the track's column to its centre. The arrow is drawn only while the matching counter
    // is below 10.
    if (t.direction == 1 && t.state1Counter < 10) drawArrow(frame, cv::Point(centre.x, h - 10), centre, MAGENTA);
    if (t.direction == 2 && t.state2Counter < 10) drawArrow(frame, cv::Point(centre.x, 10), centre, MAGENTA);
  }
}

}  // namespace tarvo
