// Camera scenes, picture transfers, camera parameters and background save.
#include "devsim/SimDevice.h"

namespace tarvo::sim {

void installCameraHandlers(SimDevice::HandlerTable&) {}

}  // namespace tarvo::sim
