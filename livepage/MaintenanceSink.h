#pragma once
// What the receive thread tells the page about maintenance replies (16, 18, 21, 22).
#include <cstdint>
#include <memory>

#include "link/Bytes.h"
#include "link/UploadSource.h"

namespace tarvo {

enum class UploadKind { System = 21, Script = 22, CameraParamCh1 = 9, CameraParamCh2 = 10 };

class MaintenanceSink {
 public:
  virtual ~MaintenanceSink() = default;
  virtual void onLog(ByteView /*payload*/) {}
  virtual void onEraseResult(int32_t /*result*/) {}
  // The file an upload sends, as the page holds it now (null: none).
  virtual std::shared_ptr<const UploadSource> uploadSource(UploadKind) { return nullptr; }
  // A block went out; bytesSent == total once the whole file was sent and the device writes it.
  virtual void onUploadProgress(UploadKind, int32_t /*bytesSent*/, int32_t /*total*/) {}
  virtual void onUploadFinished(UploadKind, int32_t /*result*/) {}
  // PAGE_NOTIFY: 0 close the progress window, 1 close it and report a failed background save, 2 move its bar.
  virtual void pageNotify(int /*argument*/) {}
};

}  // namespace tarvo
