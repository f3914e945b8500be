#pragma once
// The process-wide slot table, owned by the main window for its lifetime.
#include "link/DeviceSlot.h"

namespace tarvo {

SlotTable* theSlotTable();  // null before the main window exists
void setSlotTable(SlotTable* table);

}  // namespace tarvo

namespace tarvo {
// The timings the pages poll by: the slot table's, or the defaults before it exists.
const Timings& pageTimings();
}  // namespace tarvo
