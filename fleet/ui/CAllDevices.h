#pragma once
// "All Devices": every slot in use at a glance, and Set Time and Download Records
// across the chosen devices (none chosen: all).
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ui/TopWindow.h"
#include "fleet/FleetFeed.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace tarvo {

class FleetTableModel;
class RecordBatch;
class SlotTable;

class CAllDevices : public TopWindow {
  Q_OBJECT
 public:
  // `showSlot` brings a slot's tab to the front of the main window.
  CAllDevices(SlotTable& table, FleetFeed& feed, std::function<void(int)> showSlot, QWidget* parent = nullptr);
  ~CAllDevices() override;

  // The buttons and the refresh, callable from tests.
  void onSetTime();
  void onDownloadRecords();
  void refresh();
  QTableView* table() const { return view_; }
  FleetTableModel* model() const { return model_; }
  bool downloading() const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  // The chosen rows' slots in slot order; all rows when none is chosen.
  std::vector<int> chosenSlots() const;
  bool linkUp(int slot) const;

  SlotTable& slots_;
  FleetFeed& feed_;
  std::function<void(int)> showSlot_;
  FleetTableModel* model_;
  QSortFilterProxyModel* sorted_;
  QTableView* view_;
  QRadioButton* txt_;
  QRadioButton* excel_;
  QPushButton* download_;
  QLabel* timeNote_;               // what came of the last Set Time
  std::vector<int> timeSetSlots_;  // the slots it went to; empty once all have answered
  int64_t timeSetAtMs_ = 0;        // steady clock, when it went out
  void noteTimeSet(const std::tm& pcNow, int64_t steadyNow);
  QTimer* timer_;
  std::unique_ptr<RecordBatch> batch_;
  bool summaryShown_ = true;
  bool asking_ = false;  // the close question is open
  void sizeColumns();
  bool sized_ = false;           // the columns were fitted to rows once
  bool sizing_ = false;          // the window itself is resizing columns
  std::set<int> setByOperator_;  // columns the operator resized by hand
  std::string shape_;            // the texts that decide the column widths, at the last sizing
};

}  // namespace tarvo
