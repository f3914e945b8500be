#pragma once
// A bilinear stretch of 8-bit frames (1, 3 or 4 channels) to another width at the same height:
// what cv::resize INTER_LINEAR makes of such a frame, to within one level per sample, for a
// fraction of its cost. The source position and weight of each output pixel are worked out once
// per pair of widths and kept. Output pixels whose source pixels follow one another without a jump
// form a run, and a run reads its source samples straight from the row, in blocks the compiler
// turns into vector code: a frame a little narrower or wider than the output is a few long runs.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace tarvo {

class RowStretch {
 public:
  // True for the frames it takes: CV_8UC1, CV_8UC3 or CV_8UC4, at least 2 pixels wide.
  static bool takes(const cv::Mat& src);
  // Stretches (or narrows) every row of `src` to `width` pixels (at least 1) into `dst`, which gets src's
  // height and type. `src` must be one that takes() accepts, and not `dst` itself.
  void apply(const cv::Mat& src, int width, cv::Mat& dst);

 private:
  struct Run {
    size_t out, samples;  // where in the output row it starts, how many samples it holds
    size_t in;            // where in the source row the left sample of its first one is
  };
  void prepare(int from, int to, int channels);

  int from_ = 0, to_ = 0, channels_ = 0;
  std::vector<Run> runs_;
  std::vector<uint16_t> right_;  // per output sample: the weight of the right source sample, in 256ths
};

}  // namespace tarvo
