#pragma once
// "Records Archive": boardings of the chosen devices and days as a bar chart, the
// totals, the suspect days, and the selection exported as CSV. Every query runs on the
// window's reader thread; the window shows each answer when it comes.
#include <QDialog>
#include <functional>
#include <memory>

#include "archive/ArchiveChartQuery.h"
#include "archive/ArchiveCsv.h"
#include "archive/ArchiveSummary.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QListView;
class QListWidget;
class QPushButton;

namespace tarvo {

class ArchiveBarChart;
class ArchiveReader;

class ArchiveWindow : public QDialog {
  Q_OBJECT
 public:
  // `func` is the Func setting, for the counts of station statistics; the rest of the rule
  // has its defaults.
  ArchiveWindow(std::unique_ptr<ArchiveStore> store, int func, QWidget* parent = nullptr);
  ArchiveWindow(std::unique_ptr<ArchiveStore> store, const ChartRule& rule, QWidget* parent = nullptr);
  // The archive is opened on the window's reader thread: a server slow to answer holds up no one.
  ArchiveWindow(std::function<std::unique_ptr<ArchiveStore>()> open, const ChartRule& rule, QWidget* parent = nullptr);
  ~ArchiveWindow() override;

  // Days as yyyymmdd; the chart follows once the archive has answered.
  void setRange(int fromDay, int toDay);
  // The devices listed, in order; `checked` chooses which are shown.
  void setDeviceChecked(int row, bool checked);
  const std::vector<DeviceEntry>& devices() const { return devices_; }
  // The summary shown now, and its chart.
  const ArchiveSummary& summary() const { return summary_; }
  const ArchiveBarChart& chart() const { return *chart_; }
  ArchiveSelection selection() const;
  // "Export CSV" pressed.
  void onExport();
  // Reads the archive again (new downloads may have come in).
  void refresh();
  // "Merge into…": the not identified device of row `from` goes into the device of row `into`.
  void mergeInto(int fromRow, int intoRow);
  // The device list's current row, for "Merge into…" (-1: none).
  int currentRow() const;
  // True when every answer asked for has come and is shown.
  bool idle() const;

  struct Mailbox;

 private:
  Q_INVOKABLE void takeAnswers();
  void build();
  void buildNotes();
  void requestSummary();
  void openFailed(const std::string& reason);
  void devicesArrived(std::vector<DeviceEntry> devices, int newestDay, int64_t conflicts, const std::string& error);
  void summaryArrived(int generation, ArchiveSummary summary, QStringList suspectLines, const std::string& error);
  void showChart();
  void showNotes();
  void showImpossibleList();
  void post(std::function<void(ArchiveStore&)> job, int lane);

  ChartRule rule_;
  std::shared_ptr<Mailbox> mailbox_;
  std::shared_ptr<ImpossibleCache> impossible_;  // the reader's thread only
  std::unique_ptr<ArchiveReader> reader_;
  std::vector<DeviceEntry> devices_;
  ArchiveSummary summary_;
  int generation_ = 0;        // of the newest summary asked for
  int shownGeneration_ = 0;   // of the summary shown
  int otherJobs_ = 0;         // device lists and exports under way
  bool rangeChosen_ = false;  // by the operator or setRange: the default range no longer applies
  QListWidget* deviceList_;
  QDateEdit* from_;
  QDateEdit* to_;
  ArchiveBarChart* chart_;
  QLabel* totals_;
  QLabel* status_;
  QLabel* ruleNote_;
  QListView* suspects_;
  QStringList suspectLines_;
  QLabel* stations_;
  QLabel* impossibleNote_;
  QPushButton* listImpossible_;
  QPushButton* export_;
  QPushButton* merge_;
  QCheckBox* withConflicts_;
  QLabel* conflicts_;
  void onMerge();
  bool updating_ = false;
};

// Opens the configured archive and the window on it, or tells the operator why not. A window
// already open over `parent` is raised instead.
void showArchiveWindow(QWidget* parent);

}  // namespace tarvo
