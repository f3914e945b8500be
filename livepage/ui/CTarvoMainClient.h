#pragma once
// The live device page: the start page (no slot) or the page of one device slot.
#include <QWidget>
#include <ctime>
#include <memory>
#include <mutex>

#include "link/DevicePage.h"
#include "livepage/PageContext.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QBoxLayout;
class QGroupBox;
class QScrollArea;

namespace tarvo {

class CameraPanel;
class Ipv4Field;
class PageMaintenance;
class PageSettings;
class RecordDownload;

// The process-wide connection values: the address and port every new page offers,
// and the login typed at the last Connect. UI thread only.
struct LoginValues {
  std::string lastIpText;
  int lastPort = 9011;
  std::string lastUserName;
  std::string lastPassword;
};
LoginValues& loginValues();

class CTarvoMainClient : public QWidget, public DevicePage, public PageContext, public StatusSink {
  Q_OBJECT
 public:
  // slotIndex -1: the start page. `connect` opens a slot (the main window's openDeviceSlot).
  CTarvoMainClient(int slotIndex, DeviceSlot* slot, QWidget* parent = nullptr);
  ~CTarvoMainClient() override;
  // Called by the last of a slot's threads to let go of a page, before Qt deletes it on the UI
  // thread: Qt's event queue orders the two through a lock the thread sanitizer cannot see.
  static void handedToUiThread();

  // The tab was removed: stop timers; from now on nothing from the link reaches the widgets.
  void retire();
  // The address and port fields show the page's own device (nothing for the start page).
  void showOwnDevice();
  bool engineerMode() const { return engineerMode_; }

  // DevicePage
  StatusSink& status() override { return *this; }
  MaintenanceSink& maintenance() override;
  CameraSink& camera() override;
  RecordSink& records() override;
  SettingsSink& settings() override;

  // PageContext
  int slotIndex() const override { return slotIndex_; }
  bool slotConnected() const override;
  PacketSender* sender() override { return slot_; }
  void onUi(const std::function<void()>& fn) override;
  QWidget* widget() override { return this; }
  const AppConfig& config() const override;
  ArchiveDevice archiveDevice() const override;
  std::shared_ptr<LinkIdentity> linkIdentity() const override;
  UploadGate* uploadGate() override { return &uploads(); }
  void watchUpload(uint64_t ticket) override;

  // StatusSink (called on link threads)
  void showLinkStatus(LinkStatus s) override;
  void showLinkProblem(LinkProblem p) override;
  void showFirmware(const std::string& version) override;
  void showClock(const DeviceClock& c) override;
  void showDoors(const DoorStatus& d) override;
  void showRecordCount(int32_t n) override;
  void showGps(const GpsFix& g) override;
  void onConnectionEnded() override;

  // The buttons, callable from tests.
  void onConnect();
  void onDisconnect();
  void onSetTime();
  void onResetCounter();
  void onDownloadRecord();
  int recordFormat() const;

 signals:
  // Connect pressed with a valid address and port.
  void connectRequested(const QString& ipText, int port);
  void disconnectRequested(int slotIndex);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // A clock reply after Set Time (UI thread): the note says whether the device took the time.
  void noteTimeSet(const DeviceClock& c);
  void showTimeNote(const std::string& text);
  static constexpr int COLUMN_MAX_WIDTH = 400;  // the pictures get the rest of the width
  void buildControls();
  // One column where the page is tall enough for it, else the two parts side by side.
  void arrangeColumns(int pageHeight);
  QPushButton* button(const char* es, const char* zh, const char* en);

  int slotIndex_;
  DeviceSlot* slot_;
  bool removed_ = false;
  bool engineerMode_ = false;
  bool failing_ = false;  // attempts have been failing since failingSince_; UI thread
  std::tm failingSince_{};

  Ipv4Field* address_;
  QLineEdit* port_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLabel* status_;
  QLabel* statusReason_;  // the second line under the status while attempts fail
  QLabel* firmware_;
  QLabel* clock_;
  QLabel* weekday_;
  QLabel* timeNote_;            // what came of the last Set Time
  int timeRepliesToCheck_ = 0;  // clock replies still awaited after Set Time; UI thread
  QLabel* lng_;
  QLabel* lat_;
  QLabel* speed_;
  QGroupBox* doorGroup_[4];
  QLabel* getOn_[4];
  QLabel* getOff_[4];
  QLabel* recordTotal_;
  QRadioButton* txt_;
  QRadioButton* excel_;
  QPushButton* updateShell_;
  QPushButton* loadLog_;
  QPushButton* systemTest_;
  QScrollArea* scroll_ = nullptr;
  QWidget* leftColumn_ = nullptr;
  QWidget* columnParts_[2] = {};
  QBoxLayout* columns_ = nullptr;

  CameraPanel* camera_ = nullptr;
  std::unique_ptr<PageMaintenance> maintenance_;
  std::unique_ptr<RecordDownload> records_;
  std::unique_ptr<PageSettings> settings_;
  // The firmware's bytes as they arrive on the receive thread, read when a download is archived.
  mutable std::mutex identityMutex_;
  std::string firmwareBytes_;
};

}  // namespace tarvo
