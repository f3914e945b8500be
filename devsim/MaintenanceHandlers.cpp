// Log, erase, restart, factory reset and the two upgrades.
#include "devsim/SimDevice.h"

namespace tarvo::sim {

void installMaintenanceHandlers(SimDevice::HandlerTable&) {}

}  // namespace tarvo::sim
