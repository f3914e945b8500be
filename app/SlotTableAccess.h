#pragma once
// The process-wide slot table, owned by the main window for its lifetime.
#include "link/DeviceSlot.h"

namespace tarvo {

SlotTable* theSlotTable();  // null before the main window exists
void setSlotTable(SlotTable* table);

}  // namespace tarvo
