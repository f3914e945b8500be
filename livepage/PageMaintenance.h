#pragma once
// The maintenance commands of a live page and their replies: erase, restart,
// factory reset, the system and script uploads, and the device log.
#include <QObject>
#include <memory>
#include <mutex>
#include <string>

#include "livepage/MaintenanceSink.h"
#include "livepage/PageContext.h"

class QTimer;

namespace tarvo {

class PageMaintenance : public QObject, public MaintenanceSink {
  Q_OBJECT
 public:
  explicit PageMaintenance(PageContext& page);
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
  std::shared_ptr<const UploadSource> uploadSource(UploadKind kind) override;
  void onUploadProgress(UploadKind kind, int32_t bytesSent, int32_t total) override;
  void onUploadFinished(UploadKind kind, int32_t result) override;
  void pageNotify(int argument) override;

  bool uploadHeld() const;

 private:
  void startUpload(UploadKind kind);
  void uploadIdle();

  PageContext& page_;
  mutable std::mutex mutex_;  // guards upload_, uploadKind_ and logPath_ (UI and receive thread)
  std::shared_ptr<const UploadSource> upload_;
  UploadKind uploadKind_ = UploadKind::System;
  std::string logPath_;
  // UI thread: no reply for uploadIdleMs mid-transfer gives the upload up; once every byte was
  // sent (writing_), the device's result is awaited for uploadResultWaitMs, and never given up.
  QTimer* idle_;
  bool writing_ = false;
};

}  // namespace tarvo
