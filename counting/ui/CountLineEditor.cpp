/*
 * Paints a channel's picture with its two count lines inside a fixed-size frame, fetching the
 * picture through the callback at each paint.
 */
#include "counting/ui/CountLineEditor.h"

#include <QPainter>

#include "app/ui/PictureArea.h"

namespace tarvo {

CountLineEditor::CountLineEditor(PictureSource picture, QWidget* parent)
    : QFrame(parent), picture_(std::move(picture)) {
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  setAccessibleName("count-line picture");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The frame counts on both sides: a frame width of 1 adds 2 pixels each way.
QSize CountLineEditor::sizeHint() const {
  int f = 2 * frameWidth();
  return QSize(EDITOR_WIDTH + f, EDITOR_HEIGHT + f);
}

bool CountLineEditor::hasPicture() const { return picture_ && !picture_().empty(); }

// Does not repaint; the page calls update() afterwards.
void CountLineEditor::setLines(int32_t line1Y, int32_t line2Y) {
  line1Y_ = line1Y;
  line2Y_ = line2Y;
}

void CountLineEditor::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (!picture_) return;
  cv::Mat drawn = countLinePicture(picture_(), line1Y_, line2Y_);
  if (drawn.empty()) return;
  QPainter p(this);
  drawImageToRect(p, drawn, pictureRect());
}

}  // namespace tarvo
