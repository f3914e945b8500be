#pragma once
// What the receive thread tells the page about maintenance replies (16, 18, 21, 22).
#include <cstdint>

#include "link/Bytes.h"
#include "link/TransferState.h"

namespace tarvo {

class MaintenanceSink {
 public:
  virtual ~MaintenanceSink() = default;
  virtual void onLog(ByteView /*payload*/) {}
  virtual void onEraseResult(int32_t /*result*/) {}
  // A block of the upload `ticket` went out; bytesSent == total once the whole file was sent and
  // the device writes it.
  virtual void onUploadProgress(UploadKind, uint64_t /*ticket*/, int32_t /*bytesSent*/, int32_t /*total*/) {}
  virtual void onUploadFinished(UploadKind, int32_t /*result*/) {}
  // PAGE_NOTIFY: 0 close the progress window, 1 close it and report a failed background save, 2 move its bar.
  virtual void pageNotify(int /*argument*/) {}
};

}  // namespace tarvo
