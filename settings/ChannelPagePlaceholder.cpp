/*
 * Asks the connected current slot for the parameter record as soon as the page is created, and
 * otherwise sends nothing.
 */
#include "settings/ChannelPagePlaceholder.h"

#include "link/Requests.h"
#include "settings/CurrentSlot.h"

namespace tarvo {

ChannelPagePlaceholder::ChannelPagePlaceholder(int channel, QWidget* parent)
    : ParamRecordPage(parent), channel_(channel) {
  if (PacketSender* s = currentSlotSender()) requestParams(*s);
}

}  // namespace tarvo
