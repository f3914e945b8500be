#pragma once
// "Records Archive": boardings of the chosen devices and days as a bar chart, the
// totals, the suspect days, and the selection exported as CSV.
#include <QDialog>
#include <memory>

#include "archive/ArchiveCsv.h"
#include "archive/ArchiveSummary.h"

class QChartView;
class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QBarSet;

namespace tarvo {

class ArchiveWindow : public QDialog {
  Q_OBJECT
 public:
  // `func` is the Func setting, for the counts of station statistics in the CSV.
  ArchiveWindow(std::unique_ptr<ArchiveStore> store, int func, QWidget* parent = nullptr);
  ~ArchiveWindow() override;

  // Days as yyyymmdd; shows the range at once.
  void setRange(int fromDay, int toDay);
  // The devices listed, in order; `checked` chooses which are shown.
  void setDeviceChecked(int row, bool checked);
  const std::vector<DeviceEntry>& devices() const { return devices_; }
  const ArchiveSummary& summary() const { return summary_; }
  ArchiveSelection selection() const;
  // "Export CSV" pressed.
  void onExport();
  // Reads the archive again (new downloads may have come in).
  void refresh();
  // "Merge into…": the not identified device of row `from` goes into the device of row `into`.
  void mergeInto(int fromRow, int intoRow);
  // The device list's current row, for "Merge into…" (-1: none).
  int currentRow() const;

 private:
  void build();
  void showSummary();

  std::unique_ptr<ArchiveStore> store_;
  int func_;
  std::vector<DeviceEntry> devices_;
  ArchiveSummary summary_;
  QListWidget* deviceList_;
  QDateEdit* from_;
  QDateEdit* to_;
  QChartView* chart_;
  QLabel* totals_;
  QListWidget* suspects_;
  QPushButton* export_;
  QPushButton* merge_;
  QCheckBox* withConflicts_;
  QLabel* conflicts_;
  void onMerge();
  bool updating_ = false;
};

// Opens the configured archive and the window on it, or tells the operator why not.
void showArchiveWindow(QWidget* parent);

}  // namespace tarvo
