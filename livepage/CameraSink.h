#pragma once
// What the receive thread tells the page about pictures, video and camera parameters.
#include <cstdint>

#include "link/Bytes.h"

namespace tarvo {

class CameraSink {
 public:
  virtual ~CameraSink() = default;
};

}  // namespace tarvo
