#pragma once
// Building the camera pictures from the bytes of a finished transfer. Pictures
// are kept upright and, where the device sent grey, grey: colour and the count
// lines go in only when a picture is painted or copied out. "Stored" images are
// the copies handed out: 8-bit BGR, bottom-up (flipped vertically as their last step).
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "link/Bytes.h"
#include "livepage/CameraRecords.h"

namespace tarvo {

constexpr int CAMERA_FRAME_WIDTH = 960;
constexpr int CAMERA_FRAME_HEIGHT = 576;
constexpr int CAMERA_FRAME_BYTES = CAMERA_FRAME_WIDTH * CAMERA_FRAME_HEIGHT;  // 552,960
constexpr int VIEW_WIDTH = 704;
constexpr int VIEW_HALF_WIDTH = 352;
constexpr int VIEW_HEIGHT = 288;

// One channel's picture as kept: a third of the colour images it stands for.
struct ChannelPicture {
  cv::Mat grey;  // 704 x 288 grey, upright: the first frame in the left half, the second in the right
  int line1Y = 0, line2Y = 0;

  // The view as shown: upright BGR with the count lines in the left half; `out` is reused.
  void drawView(cv::Mat& out) const;
  // Its left half alone as shown (352 x 288 BGR with the count lines); the right half is `grey` as it is.
  void drawLeftView(cv::Mat& out) const;
  cv::Mat viewImage() const;   // 704 x 288, stored: both frames, count lines in the left half
  cv::Mat cleanImage() const;  // 704 x 288, stored: left half the first frame without lines, right half black
};

// `frames`: two 960 x 576 grey frames one after the other; bytes missing at the end read as 0.
// Built into `into`, whose pixels are reused: a page's pictures are rebuilt without allocating.
void buildChannelPicture(ByteView frames, int line1Y, int line2Y, ChannelPicture& into);
ChannelPicture buildChannelPicture(ByteView frames, int line1Y, int line2Y);

// w x h grey samples, row after row, as an upright grey image (missing bytes read as 0), into `into`.
void buildAuxImage(ByteView grey, int w, int h, cv::Mat& into);
cv::Mat buildAuxImage(ByteView grey, int w, int h);

// An upright grey, BGR or BGRx image as a stored one: BGR, bottom-up, a copy.
cv::Mat storedImage(const cv::Mat& upright);
// An upright grey, BGR or BGRx image as BGR into `out` (reused), or `upright` itself when it is BGR already.
const cv::Mat& uprightColour(const cv::Mat& upright, cv::Mat& out);

// The overlay frame, upright (the recorder takes it in this order); flip it to store it.
// getOn / getOff: the door counts of the frame's channel from the latest DoorStatus.
cv::Mat drawOverlayFrame(ByteView grey, int w, int h, const OverlayHeader& head, int getOn, int getOff);
// The same into `into`, whose pixels are reused when it has the size already (empty when w or h is not above 0).
// `channels` 4 draws it blue-green-red-unused, the order a painter takes without converting it.
void drawOverlayFrame(ByteView grey, int w, int h, const OverlayHeader& head, int getOn, int getOff, cv::Mat& into,
                      int channels = 3);

// An arrow as the device's overlay draws it: head length and angle in degrees.
void drawArrow(cv::Mat& img, cv::Point p1, cv::Point p2, const cv::Scalar& colour, int headLength = 17,
               double headAngle = 15, int thickness = 1, int lineType = cv::LINE_4);

// The clipped box of a track in a w x h frame, corners as cv::rectangle takes them.
struct TrackBox {
  cv::Point topLeft, bottomRight;
};
TrackBox trackBox(const TrackRecord& t, int w, int h);

// The grey samples as a w x h image: shares `grey` when it holds enough bytes, else a zero-padded copy.
cv::Mat greyView(ByteView grey, int w, int h);

}  // namespace tarvo
