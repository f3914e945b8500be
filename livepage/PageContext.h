#pragma once
// What a live page offers the feature parts it holds (records, camera, settings).
#include <functional>

#include "app/Config.h"
#include "archive/ArchivedRecord.h"
#include "link/Bytes.h"
#include "link/DeviceSlot.h"
#include "link/UploadGate.h"

class QWidget;

namespace tarvo {

class PageContext {
 public:
  virtual ~PageContext() = default;
  virtual int slotIndex() const = 0;       // -1 for the start page
  virtual bool slotConnected() const = 0;  // the slot's `connected` is 1
  virtual PacketSender* sender() = 0;      // the slot; null for the start page
  // Runs fn on the UI thread and waits; skipped once the page is removed or the program ends.
  virtual void onUi(const std::function<void()>& fn) = 0;
  virtual QWidget* widget() = 0;  // parent for dialogs and child widgets
  virtual const AppConfig& config() const = 0;
  // The device as the page knows it now, for the records archive; any thread.
  virtual ArchiveDevice archiveDevice() const { return {}; }
  // The identity of the slot's link that is up now (null: none), which the archive waits for.
  virtual std::shared_ptr<LinkIdentity> linkIdentity() const { return nullptr; }
  // The device's one upload at a time (9, 10, 21, 22); null where there is no device.
  virtual UploadGate* uploadGate() { return nullptr; }
  // The announce of upload `ticket` went out (UI thread): the page watches it for silence and
  // for its result, whatever button started it.
  virtual void watchUpload(uint64_t /*ticket*/) {}
  // Hands a downloaded block of records to the archive, which stores it on its own thread; the
  // records folder feeds the archive only through this.
  void archiveRecords(ByteView payload, int32_t recordNum);
};

}  // namespace tarvo
