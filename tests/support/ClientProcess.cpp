// Linked into every test program: the process settings the client's main() makes, so tests
// run OpenCV as the client does, without its worker pool.
#include <opencv2/core.hpp>

namespace {
const bool g_noOpenCvPool = [] {
  cv::setNumThreads(0);
  return true;
}();
}  // namespace
