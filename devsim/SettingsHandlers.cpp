// The network and parameter records, and the test commands received.
#include "devsim/SimDevice.h"

namespace tarvo::sim {

void installSettingsHandlers(SimDevice::HandlerTable&) {}

}  // namespace tarvo::sim
