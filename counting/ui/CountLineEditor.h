#pragma once
// The picture of a channel page: the left half of the channel's clean image,
// stretched over the picture area, with the two count lines drawn across it.
#include <QFrame>
#include <functional>
#include <opencv2/core.hpp>

#include "counting/CountLines.h"

namespace tarvo {

class CountLineEditor : public QFrame {
  Q_OBJECT
 public:
  // `picture` returns a copy of the channel's stored clean image, empty when none has arrived.
  using PictureSource = std::function<cv::Mat()>;
  explicit CountLineEditor(PictureSource picture, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // The picture area inside the frame, in the editor's own coordinates.
  QRect pictureRect() const { return contentsRect(); }
  bool hasPicture() const;

  void setLines(int32_t line1Y, int32_t line2Y);
  int32_t line1Y() const { return line1Y_; }
  int32_t line2Y() const { return line2Y_; }
  PendingLine pending() const { return pending_; }
  void setPending(PendingLine p) { pending_ = p; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  // Presses go on to the page, which owns the line fields and the messages.

 private:
  PictureSource picture_;
  int32_t line1Y_ = 0, line2Y_ = EDITOR_HEIGHT;
  PendingLine pending_ = PendingLine::None;
};

}  // namespace tarvo
