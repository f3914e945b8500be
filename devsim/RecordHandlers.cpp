// The record log.
#include "devsim/SimDevice.h"

namespace tarvo::sim {

void installRecordHandlers(SimDevice::HandlerTable&) {}

}  // namespace tarvo::sim
