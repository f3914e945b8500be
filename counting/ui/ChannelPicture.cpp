#include "counting/ui/ChannelPicture.h"

#include <memory>

#include "app/ui/SlotTableAccess.h"
#include "livepage/CleanPictures.h"
#include "app/ui/CurrentSlot.h"

namespace tarvo {

cv::Mat currentSlotCleanImage(int channel) {
  int i = currentSlotIndex.load();
  SlotTable* table = theSlotTable();
  if (!table || i < 0 || i >= SLOT_COUNT) return {};
  // While a slot is in use only the UI thread (this one) writes its page pointer; once it has
  // been released its connection thread lets go of the page, so a released slot is not read.
  DeviceSlot& slot = table->slot(i);
  if (!slot.inUse()) return {};
  std::shared_ptr<DevicePage> page = slot.page;
  if (!page) return {};
  const auto* pictures = dynamic_cast<const CleanPictures*>(&page->camera());
  return pictures ? pictures->cleanImage(channel - 1) : cv::Mat();
}

}  // namespace tarvo
