#pragma once
// The pictures of a camera view without the count lines drawn on them: the settings window's
// count-line editor takes them from the live page through this, without knowing its widgets.
#include <opencv2/core.hpp>

namespace tarvo {

class CleanPictures {
 public:
  virtual ~CleanPictures() = default;
  virtual cv::Mat cleanImage(int channel) const = 0;  // channel 0 or 1; empty when there is none
};

}  // namespace tarvo
