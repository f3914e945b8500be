#pragma once
// The main window: one tab sheet of live device pages, the About entry, and
// the two notifications by which connection threads add and remove pages.
#include <QMainWindow>
#include <memory>

#include "app/Config.h"
#include "link/DeviceSlot.h"

namespace tarvo {

class CTabSheet;
class CTarvoMainClient;

class CTarvoClientDlg : public QMainWindow, public MainWindowSink {
  Q_OBJECT
 public:
  explicit CTarvoClientDlg(const AppConfig& config, Timings timings = {}, QWidget* parent = nullptr);
  ~CTarvoClientDlg() override;

  CTabSheet* tabSheet() const { return tabs_; }
  SlotTable& slotTable() { return *slots_; }
  // Connect from a page: "IP is same" for an address already open.
  void openDevice(const QString& ipText, int port);
  // Ends every connection thread; safe to call more than once.
  void shutdownLinks();

  // MainWindowSink (called on connection threads; synchronous).
  void addDevicePage(int slot) override;
  void removeDevicePage(int slot, int tab) override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  std::shared_ptr<CTarvoMainClient> makePage(int slot);
  void wirePage(CTarvoMainClient* page);
  void onAddDevicePage(int slot);
  void onRemoveDevicePage(int slot, int tab);

  CTabSheet* tabs_;
  std::unique_ptr<SlotTable> slots_;
  std::shared_ptr<CTarvoMainClient> startPage_;
  bool shutDown_ = false;
};

}  // namespace tarvo
