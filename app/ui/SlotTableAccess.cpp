#include "app/ui/SlotTableAccess.h"

#include <atomic>

namespace tarvo {

namespace {
std::atomic<SlotTable*> g_slotTable{nullptr};  // set by the main window for its lifetime
}

SlotTable* theSlotTable() { return g_slotTable.load(); }
void setSlotTable(SlotTable* table) { g_slotTable = table; }

}  // namespace tarvo

namespace tarvo {
const Timings& pageTimings() {
  static const Timings defaults;
  SlotTable* t = theSlotTable();
  return t ? t->timings() : defaults;
}
}  // namespace tarvo
