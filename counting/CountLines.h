#pragma once
// The count-line editor's rules: where a click lands in the 352 x 288 channel
// view, which line positions are allowed, and the picture with both lines drawn.
#include <cstdint>
#include <opencv2/core.hpp>

namespace tarvo {

constexpr int EDITOR_WIDTH = 352;
constexpr int EDITOR_HEIGHT = 288;
// Line 1 must lie at or below row 57.6 (a fifth of the height), line 2 at or above 230.4.
constexpr int LINE1_MIN_Y = 58;
constexpr int LINE2_MAX_Y = 230;

enum class PendingLine { None, Line1, Line2 };

enum class LineMessage {
  None,
  Line1BelowLine2,  // A
  Line1Error,       // B
  Line2AboveLine1,  // C
  Line2Error,       // D
};

// The picture area in page coordinates; a point on its right or bottom edge is outside.
struct PictureRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};

struct CountLineState {
  PendingLine pending = PendingLine::None;
  int32_t line1Y = 0, line2Y = EDITOR_HEIGHT;
};

enum class ClickEffect {
  Nothing,  // no line pending
  Repaint,  // outside the picture or no picture yet: the line stays pending
  Placed,   // the pending line moved to the row clicked
  Refused,  // a rule was broken: only the pending line was cleared
};

struct ClickResult {
  ClickEffect effect = ClickEffect::Nothing;
  LineMessage message = LineMessage::None;
  int row = -1;  // the row clicked, when the click was inside the picture
  bool operator==(const ClickResult&) const = default;
};

// The row of the 288-row view under page row `py` of a picture area of any height (truncated).
int clickRow(int py, const PictureRect& area);

// A left click at page point (px, py) with the editor in `state`.
ClickResult clickPicture(CountLineState& state, const PictureRect& area, int px, int py, bool havePicture);

// The message texts A to D in the current language; empty for None.
const char* lineMessageText(LineMessage m);

// The row of the bottom-up picture on which a line at view row y is drawn.
constexpr int storedLineRow(int32_t y) { return EDITOR_HEIGHT - y; }

// The left 352 x 288 of a stored (bottom-up) clean image with line 1 in yellow and line 2 in
// cyan, still bottom-up. Empty when there is no usable image.
cv::Mat countLinePicture(const cv::Mat& cleanImage, int32_t line1Y, int32_t line2Y);

}  // namespace tarvo
