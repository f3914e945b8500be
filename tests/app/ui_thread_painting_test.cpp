// The client paints on the UI thread alone: large fills, scalings and conversions start no thread
// and give the pixels they give when Qt splits them across its pool.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Threads of QThreadPool are named so; the pool keeps them 30 s after their last piece of work.
int pooledThreads() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.find("pooled") != std::string::npos) ++n;
  }
  return n;
}

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "ui_thread_painting_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication a(argc, argv);
  return a;
}

// Rows of one colour each, so that a wrong row or a row left unpainted shows.
QImage stripes(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(y % 256, (y / 256) * 40, x % 256));
  return img;
}

struct PaintCase {
  const char* name;
  void (*paint)(QImage& out);
  QRgb (*expected)(int x, int y);
};

// Each case is one that Qt 6.4 splits across its pool (checked with the pool in place), painted
// into the format of the window's backing store.
const PaintCase kCases[] = {
    {"TranslucentFill1000Rows",
     [](QImage& out) {
       QPainter p(&out);
       p.fillRect(QRect(0, 0, 1280, 1000), QColor(32, 32, 32, 128));
     },
     [](int, int) {
       // The same fill on a few pixels, far below the size at which Qt would split it.
       static const QRgb blended = [] {
         QImage small(4, 4, QImage::Format_ARGB32_Premultiplied);
         small.fill(Qt::white);
         QPainter(&small).fillRect(QRect(0, 0, 4, 4), QColor(32, 32, 32, 128));
         return small.pixel(1, 1);
       }();
       return blended;
     }},
    {"PictureDrawnTwiceItsSize",
     [](QImage& out) {
       QImage src = stripes(640, 500).convertToFormat(QImage::Format_BGR888);
       QPainter p(&out);
       p.drawImage(QRect(0, 0, 1280, 1000), src);
     },
     [](int x, int y) { return qRgb((y / 2) % 256, ((y / 2) / 256) * 40, (x / 2) % 256); }},
    {"PictureTo24BitAndBack",
     [](QImage& out) {
       QImage bgr = stripes(1280, 1000).convertToFormat(QImage::Format_BGR888);
       out = bgr.convertToFormat(QImage::Format_ARGB32_Premultiplied);
     },
     [](int x, int y) { return qRgb(y % 256, (y / 256) * 40, x % 256); }},
    {"SmoothScalingToHalfSize",
     [](QImage& out) {
       QImage src(2560, 2000, QImage::Format_ARGB32_Premultiplied);
       src.fill(qRgb(200, 100, 50));
       out = src.scaled(1280, 1000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
     },
     [](int, int) { return qRgb(200, 100, 50); }},
};

void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

class UiThreadPainting : public ::testing::TestWithParam<PaintCase> {};

TEST_P(UiThreadPainting, StartsNoThreadAndPaintsEveryPixel) {
  app();
  ASSERT_EQ(QThreadPool::globalInstance(), nullptr);
  const PaintCase& c = GetParam();
  QImage out(1280, 1000, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  c.paint(out);
  EXPECT_EQ(pooledThreads(), 0) << c.name;
  ASSERT_EQ(out.size(), QSize(1280, 1000)) << c.name;
  int wrong = 0;
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      if (out.pixel(x, y) != c.expected(x, y) && wrong++ < 3)
        ADD_FAILURE() << c.name << ": pixel " << x << "," << y << " is " << std::hex << out.pixel(x, y) << ", not "
                      << c.expected(x, y);
  EXPECT_EQ(wrong, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(LargePaints, UiThreadPainting, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PaintCase>& i) { return std::string(i.param.name); });

}  // namespace
