#include "livepage/PictureArea.h"

#include <QPaintEvent>
#include <QPainter>

namespace tarvo {

namespace {
// Big picture 704 x 576 (two views of 704 x 288), small pictures 176 x 144 beside it.
constexpr int BIG_W = 704, BIG_H = 576, SMALL_W = 176, SMALL_H = 144, GAP = 4;
}

void drawImageToRect(QPainter& painter, const cv::Mat& image, const QRect& rect) {
  if (image.empty() || image.type() != CV_8UC3) return;
  QImage stored(image.data, image.cols, image.rows, static_cast<qsizetype>(image.step), QImage::Format_BGR888);
  // Row 0 of a stored image is the bottom row of the picture.
  painter.drawImage(rect, stored.mirrored(false, true));
}

void drawUprightToRect(QPainter& painter, const cv::Mat& image, const QRect& rect) {
  if (image.empty() || image.type() != CV_8UC3) return;
  painter.drawImage(rect, QImage(image.data, image.cols, image.rows, static_cast<qsizetype>(image.step),
                                 QImage::Format_BGR888));
}

PictureArea::PictureArea(const CameraImages& images, QWidget* parent) : QWidget(parent), images_(images) {
  setAccessibleName("pictures");
  setAutoFillBackground(false);
}

QSize PictureArea::sizeHint() const { return QSize(BIG_W + GAP + SMALL_W, BIG_H); }
QSize PictureArea::minimumSizeHint() const { return QSize((BIG_W + GAP + SMALL_W) / 2, BIG_H / 2); }

// The layout keeps its proportions at any widget size.
static double scaleFor(const QSize& s) {
  return std::min(static_cast<double>(s.width()) / (BIG_W + GAP + SMALL_W), static_cast<double>(s.height()) / BIG_H);
}

QRect PictureArea::bigPicture() const {
  double k = scaleFor(size());
  return QRect(0, 0, static_cast<int>(BIG_W * k), static_cast<int>(BIG_H * k));
}

QRect PictureArea::smallPicture(int index) const {
  double k = scaleFor(size());
  int x = static_cast<int>((BIG_W + GAP) * k);
  int h = static_cast<int>(SMALL_H * k);
  return QRect(x, index * h, static_cast<int>(SMALL_W * k), h);
}

void PictureArea::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRect exposed = e->rect();
  QRect big = bigPicture();
  int half = big.height() / 2;
  QRect views[2] = {QRect(big.left(), big.top(), big.width(), half),
                    QRect(big.left(), big.top() + half, big.width(), half)};
  QRect smalls[4];
  for (int i = 0; i < 4; ++i) smalls[i] = smallPicture(i);
  p.fillRect(big, QColor(32, 32, 32));
  for (const QRect& r : smalls) p.fillRect(r, QColor(32, 32, 32));
  // Colour scratches shared by every page (painting is on the UI thread only), one per picture
  // size so that painting does not allocate; a picture outside the exposed area is not coloured.
  static cv::Mat colour, smallColour;
  std::lock_guard<std::mutex> lock(images_.mutex);
  for (int c = 0; c < 2; ++c) {
    if (!exposed.intersects(views[c])) continue;
    images_.view[static_cast<size_t>(c)].drawView(colour);
    drawUprightToRect(p, colour, views[c]);
  }
  const cv::Mat* small[4] = {&images_.auxImage1[0], &images_.auxImage2[0], &images_.auxImage1[1],
                             &images_.auxImage2[1]};
  for (int i = 0; i < 4; ++i)
    if (exposed.intersects(smalls[i])) drawUprightToRect(p, uprightColour(*small[i], smallColour), smalls[i]);
}

}  // namespace tarvo
