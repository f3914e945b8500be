#pragma once
// g_processCtrl: the one progress record of the program. Written by whichever
// transfer the progress window shows (any thread), read by the window's timer.
#include <atomic>
#include <cstdint>

namespace tarvo {

struct ProcessCtrl {
  std::atomic<int32_t> minV{0};
  std::atomic<int32_t> maxV{0};
  std::atomic<int32_t> curPos{0};
  std::atomic<int32_t> countdown{0};
  void set(int32_t lo, int32_t hi, int32_t pos, int32_t count) {
    minV = lo;
    maxV = hi;
    curPos = pos;
    countdown = count;
  }
  void reset() { set(0, 0, 0, 0); }
};

extern ProcessCtrl g_processCtrl;

}  // namespace tarvo
