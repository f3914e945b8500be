#pragma once
// The maintenance commands of a live page and their replies: erase, restart,
// factory reset, the system and script uploads, and the device log.
#include <QObject>
#include <memory>
#include <mutex>
#include <string>

#include "link/UploadGate.h"
#include "link/MaintenanceSink.h"
#include "livepage/PageContext.h"

class QTimer;

namespace tarvo {

// The refusal of an update button while another upload of the device runs (UI thread): true when
// one runs, and the operator was told which and how far it got.
bool refuseWhileUploading(const UploadGate* gate);

class PageMaintenance : public QObject, public MaintenanceSink {
  Q_OBJECT
 public:
  PageMaintenance(PageContext& page, UploadGate& uploads);
  ~PageMaintenance() override;

  void onEraseRecord();
  void onRestartDevice();
  void onRestoreFactory();
  void onUpdateSystem();
  void onUpdateShell();
  void onLoadLog();

  // Receive thread.
  void onLog(ByteView payload) override;
  void onEraseResult(int32_t result) override;
  void onUploadProgress(UploadKind kind, uint64_t ticket, int32_t bytesSent, int32_t total) override;
  void onUploadFinished(UploadKind kind, int32_t result) override;
  void pageNotify(int argument) override;

  // UI thread: the announce of the device's upload `ticket` (any kind) went out; from now on
  // silence gives it up, and after its last block its result is awaited.
  void watchUpload(uint64_t ticket);
  // Whether the device's upload claim is held (an upload runs or waits for its result).
  bool uploadHeld() const;

 private:
  // The line of the progress window for a system upload: `sent` of `total` bytes (any thread).
  void noteSending(int64_t sent, int64_t total);
  void startUpload(UploadKind kind);
  void uploadIdle();

  PageContext& page_;
  UploadGate& gate_;
  mutable std::mutex mutex_;  // guards logPath_ (UI and receive thread)
  std::string logPath_;
  // UI thread, for the watched upload of any kind: no reply for uploadIdleMs mid-transfer gives it
  // up; once every byte was sent (writing_), the result is awaited for uploadResultWaitMs, and then
  // still taken when it comes, though a new press may start another upload.
  QTimer* idle_;
  uint64_t watched_ = 0;
  bool writing_ = false;
};

}  // namespace tarvo
