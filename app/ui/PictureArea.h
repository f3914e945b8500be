#pragma once
// The picture area of the camera panel: the big picture (channel 1 above,
// channel 2 below) and the four small pictures stacked at its right.
#include <QWidget>
#include <array>
#include <mutex>
#include <opencv2/core.hpp>

#include "livepage/PictureBuilder.h"

namespace tarvo {

// The pictures of one page, upright as built (grey where the device sent grey).
// Guarded by `mutex`: the receive thread builds pictures into them (or swaps an overlay frame in),
// the UI thread paints them.
struct CameraImages {
  mutable std::mutex mutex;
  std::array<ChannelPicture, 2> view;
  std::array<cv::Mat, 2> auxImage1, auxImage2;
};

// Paints the whole stored (bottom-up BGR) image stretched into `rect`, upright, copying the pixels.
void drawImageToRect(class QPainter& painter, const cv::Mat& image, const QRect& rect);
// Paints an upright BGR, BGRx or grey image stretched into `rect` (grey as it is, with no colour copy).
void drawUprightToRect(class QPainter& painter, const cv::Mat& image, const QRect& rect);

class PictureArea : public QWidget {
  Q_OBJECT
 public:
  PictureArea(const CameraImages& images, QWidget* parent);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // As tall as the pictures are at that width: the channel buttons stay right under them.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QRect bigPicture() const;
  QRect viewPicture(int channel) const;  // channel 0 the upper half of the big picture, 1 the lower
  QRect smallPicture(int index) const;   // 0 (top) to 3 (bottom)

  // Any thread: repaint just that picture once the UI thread gets to it.
  void viewChanged(int channel);
  void smallChanged(int index);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  const CameraImages& images_;
};

}  // namespace tarvo
