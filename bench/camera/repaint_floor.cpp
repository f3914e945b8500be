// What one repaint of a small picture costs the UI thread on this display, 25 times a second:
// the client's own picture area (an overlay frame swapped in, its picture repainted, as while
// recording) against a bare widget painting the same frame into the same rectangle. The bare
// widget is the floor that Qt and the display server set, whatever the client does.
//   repaint_floor [REPAINTS]     (needs a display: DISPLAY or QT_QPA_PLATFORM)
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <opencv2/core.hpp>

#include "app/ui/PictureArea.h"

namespace {

double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// An overlay-sized BGRX frame of the kind the client shows: grey with a few marks.
cv::Mat overlayFrame(int shade) {
  cv::Mat f(288, 352, CV_8UC4, cv::Scalar(shade, shade, shade, 255));
  f(cv::Rect(40, 60, 30, 40)).setTo(cv::Scalar(0, 255, 0, 255));
  return f;
}

struct BareWidget : QWidget {
  cv::Mat frame = overlayFrame(90);
  QRect target;
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(target,
                QImage(frame.data, frame.cols, frame.rows, static_cast<qsizetype>(frame.step), QImage::Format_RGB32));
  }
};

// Repaints `repaints` times at 25 a second after a settling second; the UI thread's CPU per repaint.
double measure(QApplication& app, int repaints, const std::function<void(int)>& change) {
  int n = 0;
  double start = 0, perRepaint = -1;
  QTimer t;
  QObject::connect(&t, &QTimer::timeout, [&] {
    if (n == 25) start = threadCpu();
    if (n == 25 + repaints) {
      perRepaint = (threadCpu() - start) / repaints * 1000;
      app.quit();
      return;
    }
    change(n++);
  });
  t.start(40);
  app.exec();
  return perRepaint;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int repaints = argc > 1 ? std::max(50, std::atoi(argv[1])) : 500;
  cv::setNumThreads(0);

  tarvo::CameraImages images;
  cv::Mat frames[2] = {overlayFrame(90), overlayFrame(120)};
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* area = new tarvo::PictureArea(images, &window);
  layout->addWidget(area);
  window.resize(1000, 700);
  window.show();
  double client = measure(app, repaints, [&](int n) {
    {
      std::lock_guard<std::mutex> lock(images.mutex);
      images.auxImage2[0] = frames[n % 2];
    }
    area->smallChanged(1);
  });
  QRect target = area->smallPicture(1).translated(area->pos());
  window.hide();

  BareWidget bare;
  bare.target = target;
  bare.resize(window.size());
  bare.show();
  double floor = measure(app, repaints, [&](int n) {
    bare.frame = frames[n % 2];
    bare.update(target);
  });
  std::printf("UI thread CPU per repaint of a %dx%d picture, %d repaints: picture area %.3f ms, bare widget %.3f ms\n",
              target.width(), target.height(), repaints, client, floor);
  return client > 0 && floor > 0 ? 0 : 1;
}
