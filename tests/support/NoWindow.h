#pragma once
// A main window for link tests that need no pages shown.
#include "link/DeviceSlot.h"

namespace tarvo::testing {

struct NoWindow : MainWindowSink {
  void addDevicePage(int) override {}
  void removeDevicePage(int, int) override {}
};

}  // namespace tarvo::testing
