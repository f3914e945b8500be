#include "app/ui/PictureArea.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

namespace tarvo {

namespace {
// Big picture 704 x 576 (two views of 704 x 288), small pictures 176 x 144 beside it.
constexpr int BIG_W = 704, BIG_H = 576, SMALL_W = 176, SMALL_H = 144, GAP = 4;
}  // namespace

void drawImageToRect(QPainter& painter, const cv::Mat& image, const QRect& rect) {
  if (image.empty() || image.type() != CV_8UC3) return;
  QImage stored(image.data, image.cols, image.rows, static_cast<qsizetype>(image.step), QImage::Format_BGR888);
  // Row 0 of a stored image is the bottom row of the picture.
  painter.drawImage(rect, stored.mirrored(false, true));
}

void drawUprightToRect(QPainter& painter, const cv::Mat& image, const QRect& rect) {
  // Grey is painted as grey: the painter spreads each sample over red, green and blue as a colour
  // copy would, so the pixels come out the same without the copy. Blue-green-red-unused is the
  // painter's own order, taken without any conversion.
  QImage::Format f;
  switch (image.empty() ? -1 : image.type()) {
    case CV_8UC3:
      f = QImage::Format_BGR888;
      break;
    case CV_8UC1:
      f = QImage::Format_Grayscale8;
      break;
    case CV_8UC4:
      f = QImage::Format_RGB32;
      break;
    default:
      return;
  }
  painter.drawImage(rect, QImage(image.data, image.cols, image.rows, static_cast<qsizetype>(image.step), f));
}

PictureArea::PictureArea(const CameraImages& images, QWidget* parent) : QWidget(parent), images_(images) {
  setAccessibleName("pictures");
  setAutoFillBackground(false);
}

QSize PictureArea::sizeHint() const { return QSize(BIG_W + GAP + SMALL_W, BIG_H); }
QSize PictureArea::minimumSizeHint() const { return QSize((BIG_W + GAP + SMALL_W) / 2, BIG_H / 2); }
int PictureArea::heightForWidth(int width) const { return width * BIG_H / (BIG_W + GAP + SMALL_W); }

// The layout keeps its proportions at any widget size.
static double scaleFor(const QSize& s) {
  return std::min(static_cast<double>(s.width()) / (BIG_W + GAP + SMALL_W), static_cast<double>(s.height()) / BIG_H);
}

QRect PictureArea::bigPicture() const {
  double k = scaleFor(size());
  return QRect(0, 0, static_cast<int>(BIG_W * k), static_cast<int>(BIG_H * k));
}

QRect PictureArea::viewPicture(int channel) const {
  QRect big = bigPicture();
  int half = big.height() / 2;
  return QRect(big.left(), big.top() + (channel == 0 ? 0 : half), big.width(), half);
}

QRect PictureArea::smallPicture(int index) const {
  double k = scaleFor(size());
  int x = static_cast<int>((BIG_W + GAP) * k);
  int h = static_cast<int>(SMALL_H * k);
  return QRect(x, index * h, static_cast<int>(SMALL_W * k), h);
}

void PictureArea::viewChanged(int channel) {
  QMetaObject::invokeMethod(
      this, [this, channel] { update(viewPicture(channel)); }, Qt::QueuedConnection);
}

void PictureArea::smallChanged(int index) {
  QMetaObject::invokeMethod(
      this, [this, index] { update(smallPicture(index)); }, Qt::QueuedConnection);
}

void PictureArea::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRegion& exposed = e->region();
  QRect views[2] = {viewPicture(0), viewPicture(1)};
  QRect smalls[4];
  for (int i = 0; i < 4; ++i) smalls[i] = smallPicture(i);
  // Colour scratch shared by every page (painting is on the UI thread only), so painting does not
  // allocate; a picture outside the exposed region is not touched.
  static cv::Mat colour;
  std::lock_guard<std::mutex> lock(images_.mutex);
  for (int c = 0; c < 2; ++c) {
    if (!exposed.intersects(views[c])) continue;
    const ChannelPicture& pic = images_.view[static_cast<size_t>(c)];
    if (pic.grey.empty()) {
      p.fillRect(views[c], QColor(32, 32, 32));
      continue;
    }
    QRect r = views[c];
    if (r.width() % VIEW_WIDTH == 0 || VIEW_WIDTH % r.width() == 0) {
      // At a whole ratio (the area's own size among them) the halves scale exactly as the whole
      // does: only the half with the count lines needs colour, the other is painted grey as it is.
      // At other ratios the painter's rounding at the seam differs by a column.
      QRect left(r.left(), r.top(), r.width() / 2, r.height());
      pic.drawLeftView(colour);
      drawUprightToRect(p, colour, left);
      drawUprightToRect(p, pic.grey(cv::Rect(VIEW_HALF_WIDTH, 0, VIEW_HALF_WIDTH, VIEW_HEIGHT)),
                        left.translated(left.width(), 0));
    } else {
      pic.drawView(colour);
      drawUprightToRect(p, colour, r);
    }
  }
  QRect rest(views[1].left(), views[1].bottom() + 1, views[1].width(), bigPicture().bottom() - views[1].bottom());
  if (!rest.isEmpty()) p.fillRect(rest, QColor(32, 32, 32));  // the odd row under two halves
  const cv::Mat* small[4] = {&images_.auxImage1[0], &images_.auxImage2[0], &images_.auxImage1[1],
                             &images_.auxImage2[1]};
  for (int i = 0; i < 4; ++i) {
    if (!exposed.intersects(smalls[i])) continue;
    if (small[i]->empty())
      p.fillRect(smalls[i], QColor(32, 32, 32));
    else
      drawUprightToRect(p, *small[i], smalls[i]);
  }
}

}  // namespace tarvo
