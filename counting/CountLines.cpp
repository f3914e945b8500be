#include "counting/CountLines.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "app/Texts.h"

namespace tarvo {

int clickRow(int py, const PictureRect& area) {
  if (area.height <= 0) return 0;
  // The product is formed in 64 bits so it cannot overflow. In an area 576 high, a press 100 rows
  // below its top gives 100 * 288 / 576 = 50.
  return static_cast<int>(static_cast<int64_t>(py - area.top) * EDITOR_HEIGHT / area.height);
}

ClickResult clickPicture(CountLineState& s, const PictureRect& area, int px, int py, bool havePicture) {
  if (s.pending == PendingLine::None) return {};
  if (!havePicture || !area.contains(px, py)) return {ClickEffect::Repaint, LineMessage::None, -1};
  int y = clickRow(py, area);
  PendingLine line = s.pending;
  // Cleared before the rules are checked, so a refused click also ends the placing.
  s.pending = PendingLine::None;
  if (line == PendingLine::Line1) {
    // The order of the lines is tested before the fixed limit, which decides the message when both
    // are broken. Equal rows pass.
    if (y > s.line2Y) return {ClickEffect::Refused, LineMessage::Line1BelowLine2, y};
    if (y < LINE1_MIN_Y) return {ClickEffect::Refused, LineMessage::Line1Error, y};
    s.line1Y = y;
  } else {
    if (y < s.line1Y) return {ClickEffect::Refused, LineMessage::Line2AboveLine1, y};
    if (y > LINE2_MAX_Y) return {ClickEffect::Refused, LineMessage::Line2Error, y};
    s.line2Y = y;
  }
  return {ClickEffect::Placed, LineMessage::None, y};
}

const char* lineMessageText(LineMessage m) {
  switch (m) {
    case LineMessage::Line1BelowLine2:
      return pickText("Conteo de linea 1 no puede contar la linea 2 bajadas", "计数线1不能在计数线2的下方！",
                      "Count line 1 can not on count line 2 down side");
    case LineMessage::Line1Error:
      return pickText("Conteo de linea 1 error", "计数线1设置错！", "Count line 1 error!");
    case LineMessage::Line2AboveLine1:
      return pickText("Conteo de liena 2 no puede contar liena 1 subidas", "计数线2不能在计数线1的上方！",
                      "Count line 2 can not on count line 1 up side");
    case LineMessage::Line2Error:
      return pickText("Conteo de linea 2 error", "计数线2设置错！", "Count line 2 error!");
    case LineMessage::None:
      break;
  }
  return "";
}

cv::Mat countLinePicture(const cv::Mat& clean, int32_t line1Y, int32_t line2Y) {
  if (clean.empty() || clean.type() != CV_8UC3) return {};
  // The rectangle is only a view onto the pixels of clean; without clone the lines would be drawn
  // into the caller's image.
  cv::Mat picture = clean(cv::Rect(0, 0, std::min(clean.cols, EDITOR_WIDTH), clean.rows)).clone();
  // A device value far outside the view draws nothing; the clamp only keeps the arithmetic defined.
  auto row = [](int32_t y) { return storedLineRow(std::clamp<int32_t>(y, -EDITOR_HEIGHT, 2 * EDITOR_HEIGHT)); };
  // View row 58 is drawn on picture row 288 - 58 = 230.
  cv::line(picture, {0, row(line1Y)}, {EDITOR_WIDTH, row(line1Y)}, cv::Scalar(0, 255, 255), 2, cv::LINE_8);
  cv::line(picture, {0, row(line2Y)}, {EDITOR_WIDTH, row(line2Y)}, cv::Scalar(255, 255, 0), 2, cv::LINE_8);
  return picture;
}

}  // namespace tarvo
