#pragma once
// currentSlotIndex: the slot every settings and test request goes to.
#include <atomic>

#include "link/DeviceSlot.h"

namespace tarvo {

// The slot whose live page last pressed "Parameter Set" or "SYSTEM TEST"; -1 at start.
// Written and read on the UI thread only (atomic so a stray read elsewhere is still defined).
extern std::atomic<int> currentSlotIndex;

// The slot in currentSlotIndex while its connected flag is 1, otherwise null.
PacketSender* currentSlotSender();

}  // namespace tarvo
