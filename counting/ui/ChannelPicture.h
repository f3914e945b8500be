#pragma once
// Where the channel pages find their picture and their device.
#include <opencv2/core.hpp>

namespace tarvo {

class PacketSender;

// A copy of the clean image of `channel` (1 or 2) held by the live page of the slot in
// currentSlotIndex; empty when there is no such slot or no picture has arrived yet.
cv::Mat currentSlotCleanImage(int channel);

}  // namespace tarvo
