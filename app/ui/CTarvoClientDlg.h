#pragma once
// The main window: one tab sheet of live device pages, the About entry, and
// the two notifications by which connection threads add and remove pages.
#include <QMainWindow>
#include <QActionGroup>
#include <QPointer>
#include <memory>

#include "app/Config.h"
#include "app/ui/UserState.h"
#include "link/DeviceSlot.h"

namespace tarvo {

class ArchiveFeed;
class CAllDevices;
class CTabSheet;
class CTarvoMainClient;
class FleetFeed;
class ManualWindow;

class CTarvoClientDlg : public QMainWindow, public MainWindowSink {
  Q_OBJECT
 public:
  explicit CTarvoClientDlg(const AppConfig& config, Timings timings = {}, QWidget* parent = nullptr);
  ~CTarvoClientDlg() override;

  CTabSheet* tabSheet() const { return tabs_; }
  // The "View" menu: windows that look across the devices add their entries here.
  QMenu* viewMenu() const { return viewMenu_; }
  // "All Devices", created on first use.
  CAllDevices* showAllDevices();
  ManualWindow* showManual();  // F1 and Help > Manual
  // Makes the tab of a slot's page current.
  void showSlotPage(int slot);
  SlotTable& slotTable() { return *slots_; }
  // Connect from a page: "IP is same" for an address already open. `askedBy`, the page whose
  // Connect it was, shows its own device again once the new device's tab is there.
  void openDevice(const QString& ipText, int port, CTarvoMainClient* askedBy = nullptr);
  // Opens each device as Connect on the start page would; an address already open is passed over.
  void openDevices(const std::vector<DeviceAddress>& devices);
  // File > Reconnect Last Devices: the devices of the last run, again.
  void reconnectLastDevices();
  // Devices, geometry and file folders kept across runs in `state` (nullptr: none); restores the geometry.
  void setUserState(UserState* state);
  // View > Language: writes Lang to the user's configuration and offers to start again in it.
  void chooseLanguage(int chosen);
  // The operator asked to start again (in another language) and the window closed for it.
  bool restartRequested() const { return restart_; }
  // Ends every connection thread; safe to call more than once.
  void shutdownLinks();

  // MainWindowSink (called on connection threads; synchronous).
  void addDevicePage(int slot) override;
  void removeDevicePage(int slot, int tab) override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void quitAsked();  // Ctrl+Q
  std::shared_ptr<CTarvoMainClient> makePage(int slot);
  void wirePage(CTarvoMainClient* page);
  void onAddDevicePage(int slot);
  void onRemoveDevicePage(int slot, int tab);

  CTabSheet* tabs_;
  QMenu* viewMenu_ = nullptr;
  std::unique_ptr<FleetFeed> feed_;  // before slots_: it outlives the threads that feed it
  std::unique_ptr<SlotTable> slots_;
  QPointer<CAllDevices> allDevices_;
  QPointer<ManualWindow> manual_;
  std::shared_ptr<CTarvoMainClient> startPage_;
  QPointer<CTarvoMainClient> askedBy_[SLOT_COUNT];  // per slot being opened: the page whose Connect opened it
  std::unique_ptr<ArchiveFeed> archive_;
  bool shutDown_ = false;
  UserState* state_ = nullptr;
  bool restart_ = false;
  QActionGroup* languages_ = nullptr;
};

}  // namespace tarvo
