#pragma once
// Link timings short enough for tests: a lost link is noticed and retried in a fraction of a second.
#include "link/Timings.h"

namespace tarvo::testing {

inline Timings fastTimings(int firstPictureDelayMs = 40) {
  Timings t;
  t.timeoutMs = 300;
  t.receiveGraceMs = 50;
  t.firstPictureDelayMs = firstPictureDelayMs;
  t.secondPictureDelayMs = 40;
  t.reconnectPauseMs = 150;
  t.socketPollMs = 20;
  return t;
}

}  // namespace tarvo::testing
