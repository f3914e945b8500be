#pragma once
// What the receive thread tells the page about settings replies (12 to 15).
#include <cstdint>

#include "link/Bytes.h"

namespace tarvo {

class SettingsSink {
 public:
  virtual ~SettingsSink() = default;
  virtual void onNetworkParamsWritten(ByteView /*payload*/) {}
  virtual void onNetworkParams(ByteView /*payload*/) {}
  virtual void onParamsWritten(ByteView /*payload*/) {}
  virtual void onParamRecord(ByteView /*payload*/) {}
};

}  // namespace tarvo
