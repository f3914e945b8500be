#pragma once
// Camera transfer state kept per connection by the receive thread.
#include <array>
#include <cstdint>

#include "link/Bytes.h"
#include "livepage/CameraRecords.h"

namespace tarvo {

struct CameraLinkState {
  ImageInfo imageInfo;                   // latest; w and h of the auxiliary images come from it
  std::array<OverlayHeader, 2> overlay;  // latest per channel
  // The download whose head block started the running transfer (code 0: none, or refused).
  uint32_t activeCode = 0;
  int16_t activeChannel = 0;
};

}  // namespace tarvo
