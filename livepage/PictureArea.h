#pragma once
// The picture area of the camera panel: the big picture (channel 1 above,
// channel 2 below) and the four small pictures stacked at its right.
#include <QWidget>
#include <array>
#include <mutex>
#include <opencv2/core.hpp>

namespace tarvo {

// The stored images of one page, bottom-up as built. Guarded by `mutex`: the
// receive thread swaps finished images in, the UI thread paints them.
struct CameraImages {
  mutable std::mutex mutex;
  std::array<cv::Mat, 2> viewImage, cleanImage, auxImage1, auxImage2;
};

// Paints the whole bottom-up image stretched into `rect`, upright, copying the pixels.
void drawImageToRect(class QPainter& painter, const cv::Mat& image, const QRect& rect);

class PictureArea : public QWidget {
  Q_OBJECT
 public:
  PictureArea(const CameraImages& images, QWidget* parent);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QRect bigPicture() const;
  QRect smallPicture(int index) const;  // 0 (top) to 3 (bottom)

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  const CameraImages& images_;
};

}  // namespace tarvo
