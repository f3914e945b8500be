/*
 * Turns the shared slot index into that slot's packet sender, or null unless its `connected` is 1.
 */
#include "app/ui/CurrentSlot.h"

#include "app/ui/SlotTableAccess.h"

namespace tarvo {

std::atomic<int> currentSlotIndex{-1};

PacketSender* currentSlotSender() {
  // Loaded once, so check and lookup use the same value.
  int i = currentSlotIndex.load();
  SlotTable* table = theSlotTable();
  if (!table || i < 0 || i >= SLOT_COUNT) return nullptr;
  DeviceSlot& s = table->slot(i);
  return s.connected.load() == 1 ? &s : nullptr;
}

}  // namespace tarvo
