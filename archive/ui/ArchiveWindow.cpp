/*
 * Shows the archive as a chart with device and date filters, while the store is used only in jobs
 * on the reader's thread. Each job works on copies and sends a closure through the Mailbox, which
 * takeAnswers runs on the window's thread. refresh reads the devices, devicesArrived fills the
 * list and asks for a summary, and summaryArrived draws it if no newer request was made.
 * otherJobs_, generation_ and updating_ are touched on the window's thread alone and need no lock.
 */
#include "archive/ui/ArchiveWindow.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QStringListModel>
#include <QPushButton>
#include <deque>
#include <mutex>

#include "app/ui/ClientConfigFile.h"
#include "app/ui/Operator.h"
#include "app/ui/PlainText.h"
#include "app/Texts.h"
#include "archive/ui/ArchiveBarChart.h"
#include "archive/ui/ArchiveDialogs.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveTexts.h"
#include "link/DeviceText.h"

namespace tarvo {

// Answers from the reader's thread reach the window through this: queued under its own lock and
// taken by the window on its thread (the event that wakes it carries nothing). The window clears
// `to` before it goes, so no answer is queued for a window that is no more.
struct ArchiveWindow::Mailbox {
  // Addressed before the reader starts: its first answer may come at once.
  explicit Mailbox(QObject* window) : to(window) {}
  // Guards both `to` and `ready`; neither may be read or changed without it once the reader runs.
  std::mutex mutex;
  QObject* to;
  std::deque<std::function<void()>> ready;
  template <typename Fn>
  void deliver(Fn fn) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!to) return;
    ready.emplace_back(std::move(fn));
    // Only the first answer in an empty queue sends a wake-up; later ones are taken by the same
    // call. Posting under the lock keeps the destructor from clearing `to` between the test and
    // the call.
    if (ready.size() == 1) QMetaObject::invokeMethod(to, "takeAnswers", Qt::QueuedConnection);
  }
};

void ArchiveWindow::takeAnswers() {
  std::deque<std::function<void()>> answers;
  {
    std::lock_guard<std::mutex> lock(mailbox_->mutex);
    // The whole queue is taken under the lock and run after its release, so the reader can go on
    // delivering. An answer queued meanwhile finds `ready` empty and sends its own wake-up.
    answers.swap(mailbox_->ready);
  }
  for (auto& answer : answers) answer();
}

namespace {

constexpr int LANE_SUMMARY = 0;

QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(const char* s) { return QString::fromUtf8(s); }

// Takes the decimal digits apart: 20240305 gives 2024, then 202403 % 100 = 3, then 5. toDay is the
// reverse.
QDate toDate(int day) { return QDate(day / 10000, day / 100 % 100, day % 100); }
int toDay(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

std::string deviceText(const ArchiveDevice& d) { return deviceLabel(d); }

}  // namespace

// Stands in for the configuration: day start hour 3 and suspect minimum 50, in the places
// showArchiveWindow fills from the settings.
ArchiveWindow::ArchiveWindow(std::unique_ptr<ArchiveStore> store, int func, QWidget* parent)
    : ArchiveWindow(std::move(store), ChartRule{3, 50, func}, parent) {}

// std::function needs a copyable callable and a unique_ptr is not one, so the store waits inside a
// shared_ptr. This opener yields the store once; a second call would return null.
ArchiveWindow::ArchiveWindow(std::unique_ptr<ArchiveStore> store, const ChartRule& rule, QWidget* parent)
    : ArchiveWindow([held = std::make_shared<std::unique_ptr<ArchiveStore>>(
                         std::move(store))] { return std::move(*held); },
                    rule, parent) {}

// mailbox_ must be declared before reader_ in the class, since the reader's failure callback
// copies it during initialisation. Jobs hold copies of the shared pointer too, so the mailbox
// outlives the window for as long as one of them still needs it.
ArchiveWindow::ArchiveWindow(std::function<std::unique_ptr<ArchiveStore>()> open, const ChartRule& rule,
                             QWidget* parent)
    : QDialog(parent),
      rule_(rule),
      mailbox_(std::make_shared<Mailbox>(this)),
      impossible_(std::make_shared<ImpossibleCache>()),
      reader_(std::make_unique<ArchiveReader>(std::move(open), [this, box = mailbox_](const std::string& why) {
        box->deliver([this, why] { openFailed(why); });
      })) {
  setWindowTitle(q(recordsArchiveText()));
  build();
  // Until the archive tells its newest month, this month.
  auto [first, last] = monthAround(toDay(QDate::currentDate()));
  // While updating_ is set requestSummary returns at once, so moving the two dates one after the
  // other starts no read for a half-changed range.
  updating_ = true;
  from_->setDate(toDate(first));
  to_->setDate(toDate(last));
  updating_ = false;
  refresh();
}

// The address is cleared first, so a job that ends from now on drops its answer. The reader is
// then destroyed explicitly, while the window's other members still exist.
ArchiveWindow::~ArchiveWindow() {
  {
    std::lock_guard<std::mutex> lock(mailbox_->mutex);
    mailbox_->to = nullptr;
  }
  reader_.reset();
}

// A job may capture `this` but must use it only inside the closure it delivers, because the job
// itself runs on the reader's thread. The status text set here is cleared later by the answers.
void ArchiveWindow::post(std::function<void(ArchiveStore&)> job, int lane) {
  status_->setText(q(readingArchiveText()));
  reader_->post(std::move(job), lane);
}

// Summaries are tracked by generation and not counted, so one overtaken by a newer request needs
// no answer of its own for the window to become idle.
bool ArchiveWindow::idle() const { return otherJobs_ == 0 && shownGeneration_ == generation_; }

void ArchiveWindow::refresh() {
  ++otherJobs_;
  std::shared_ptr<Mailbox> box = mailbox_;
  std::shared_ptr<ImpossibleCache> impossible = impossible_;
  post(
      [this, box, impossible](ArchiveStore& store) {
        // The cache needs no lock: this job and the summary job both use it on the reader's
        // thread.
        impossible->clear();  // new downloads may hold some
        std::vector<DeviceEntry> devices;
        int newest = 0;
        int64_t conflicts = 0;
        std::string error;
        try {
          devices = store.devices();
          newest = newestPossibleDay(store, devices);
          conflicts = store.conflictCount();
        } catch (const ArchiveError& e) {
          error = e.what();
        }
        // Devices read before a later call failed travel along with the error and are still
        // listed. `mutable` lets the closure move the vector out.
        box->deliver([this, devices = std::move(devices), newest, conflicts, error]() mutable {
          --otherJobs_;
          devicesArrived(std::move(devices), newest, conflicts, error);
        });
      },
      ArchiveReader::NO_LANE);
}

// Nothing can be read: the operator is told, and a window opened from the menu goes again.
void ArchiveWindow::openFailed(const std::string& reason) {
  // Counts all outstanding work as done, so that idle() holds even though nothing was read.
  otherJobs_ = 0;
  shownGeneration_ = generation_;
  status_->clear();
  totals_->setText(q(archiveUnavailableText(reason)));
  // A window without this attribute stays open with the message in its totals line.
  // showArchiveWindow sets the attribute after construction, which is early enough because this
  // call comes through the event queue.
  if (!testAttribute(Qt::WA_DeleteOnClose)) return;
  theOperator().info(archiveUnavailableText(reason), Modality::Window);
  close();
}

void ArchiveWindow::devicesArrived(std::vector<DeviceEntry> devices, int newestDay, int64_t conflicts,
                                   const std::string& error) {
  updating_ = true;
  devices_ = std::move(devices);
  if (error.empty()) conflicts_->setText(q(conflictsCountText(conflicts)));
  // List rows and devices_ must keep the same order, since selection() and the merge look devices
  // up by row. Rebuilding ticks every device again, whatever was unticked before.
  deviceList_->clear();
  for (const DeviceEntry& d : devices_) {
    auto* item = new QListWidgetItem(q(deviceText(d.device)), deviceList_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    item->setToolTip(plainToolTip(item->text()));
  }
  // The latest month holding records of a real time, not the year 2127 of a clock never set.
  if (!rangeChosen_ && newestDay) {
    auto [first, last] = monthAround(newestDay);
    from_->setDate(toDate(first));
    to_->setDate(toDate(last));
  }
  // Must come before requestSummary below, which does nothing while the flag is set.
  updating_ = false;
  if (!error.empty()) {
    status_->clear();
    totals_->setText(q(archiveUnavailableText(error)));
    return;
  }
  requestSummary();
}

void ArchiveWindow::setRange(int fromDay, int toDay) {
  updating_ = true;
  from_->setDate(toDate(fromDay));
  to_->setDate(toDate(toDay));
  updating_ = false;
  // From now on a refresh keeps this range instead of jumping to the newest month.
  rangeChosen_ = true;
  requestSummary();
}

void ArchiveWindow::setDeviceChecked(int row, bool checked) {
  // item() gives null for a row outside the list, so such a row is ignored.
  if (QListWidgetItem* item = deviceList_->item(row)) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Takes a snapshot of the widgets on the window's thread, so that jobs never have to read them.
ArchiveSelection ArchiveWindow::selection() const {
  ArchiveSelection s;
  for (int i = 0; i < deviceList_->count() && i < static_cast<int>(devices_.size()); ++i)
    if (deviceList_->item(i)->checkState() == Qt::Checked) s.devices.push_back(devices_[static_cast<size_t>(i)]);
  s.fromDay = toDay(from_->date());
  s.toDay = toDay(to_->date());
  s.func = rule_.func;
  s.withConflicts = withConflicts_->isChecked();
  return s;
}

void ArchiveWindow::requestSummary() {
  if (updating_) return;
  const ArchiveSelection sel = selection();
  const ChartRule rule = rule_;
  // Every request gets the next number, and the job carries it back to summaryArrived to tell
  // whether its answer is still wanted.
  const int generation = ++generation_;
  std::shared_ptr<Mailbox> box = mailbox_;
  std::shared_ptr<ImpossibleCache> impossible = impossible_;
  post(
      [this, box, impossible, sel, rule, generation](ArchiveStore& store) {
        ArchiveSummary s;
        QStringList suspectLines;
        std::string error;
        try {
          s = readSummary(store, sel.devices, sel.fromDay, sel.toDay, rule, *impossible);
          // The lines are worded here on the reader's thread, which leaves the window only the
          // finished list to show.
          for (const SuspectDay& d : s.suspects)
            suspectLines.append(
                q(suspectItemText(dayText(d.day), deviceText(d.device), d.getOn, d.getOff, d.fromStations)));
        } catch (const ArchiveError& e) {
          error = e.what();
        }
        box->deliver([this, generation, s = std::move(s), suspectLines = std::move(suspectLines), error]() mutable {
          summaryArrived(generation, std::move(s), std::move(suspectLines), error);
        });
      },
      LANE_SUMMARY);
}

void ArchiveWindow::summaryArrived(int generation, ArchiveSummary summary, QStringList suspectLines,
                                   const std::string& error) {
  // shownGeneration_ is the newest generation answered, drawn or not. With 4 and 5 requested,
  // answer 4 only raises it to 4 and is not drawn; answer 5 makes the window idle and is drawn.
  // Had 5 come first, 4 would be dropped here.
  if (generation < shownGeneration_) return;
  shownGeneration_ = generation;
  if (idle()) status_->clear();
  if (generation != generation_) return;  // a newer range is on its way: show that one
  // On an error the totals line carries the reason, while the chart and notes keep the last good
  // summary.
  if (!error.empty()) {
    totals_->setText(q(archiveUnavailableText(error)));
    return;
  }
  summary_ = std::move(summary);
  suspectLines_ = std::move(suspectLines);
  showChart();
  showNotes();
}

void ArchiveWindow::showChart() {
  QStringList labels;
  labels.reserve(static_cast<int>(summary_.labels.size()));
  for (const std::string& l : summary_.labels) labels.append(q(l));
  auto values = [](const std::vector<int64_t>& v) { return std::vector<double>(v.begin(), v.end()); };
  chart_->setBars(labels,
                  {{q(pickText("Suben", "上车", "Get on")), QColor(0x20, 0x9f, 0xdf), values(summary_.getOn)},
                   {q(pickText("Bajan", "下车", "Get off")), QColor(0x99, 0xca, 0x53), values(summary_.getOff)}});
  chart_->setTitles(q(chartTitleText(static_cast<int>(summary_.kind), summary_.days, summary_.devices)),
                    q(binAxisText(static_cast<int>(summary_.kind))), q(passengersText()));
}

void ArchiveWindow::showNotes() {
  totals_->setText(q(totalsText(summary_.totalOn, summary_.totalOff)));
  // The cast is unchecked, so suspects_ must be given a QStringListModel and no other kind of
  // model.
  static_cast<QStringListModel*>(suspects_->model())->setStringList(suspectLines_);
  stations_->setVisible(!summary_.stationDays.empty());
  stations_->setText(q(stationDaysText(summary_.stationDays.size())));
  QStringList stationDays;
  // The tooltip stops at 50 lines, but the text of stations_ gives the full count.
  for (const SuspectDay& s : summary_.stationDays)
    if (stationDays.size() < 50) stationDays.append(q(dayText(s.day) + "  " + deviceText(s.device)));
  stations_->setToolTip(plainToolTip(stationDays.join('\n')));
  impossibleNote_->setVisible(summary_.impossible > 0);
  listImpossible_->setVisible(summary_.impossible > 0);
  impossibleNote_->setText(q(impossibleNotInChartText(summary_.impossible)));
}

void ArchiveWindow::showImpossibleList() { showImpossibleRecords(this, summary_.impossibleShown, summary_.impossible); }

int ArchiveWindow::currentRow() const { return deviceList_->currentRow(); }

void ArchiveWindow::onMerge() {
  const int from = currentRow();
  // currentRow() is -1 when nothing is selected. Only an unidentified device can be the source,
  // just as the dialog offers only identified ones as the target.
  if (from < 0 || from >= static_cast<int>(devices_.size()) || devices_[static_cast<size_t>(from)].device.identified())
    return theOperator().info(pickText("Elija primero un dispositivo no identificado.", "请先选择一个未识别的设备。",
                                       "Choose a device that is not identified first."),
                              Modality::Window);
  if (std::optional<int> into = chooseMergeTarget(this, devices_)) mergeInto(from, *into);
}

void ArchiveWindow::mergeInto(int fromRow, int intoRow) {
  if (fromRow < 0 || intoRow < 0 || fromRow >= static_cast<int>(devices_.size()) ||
      intoRow >= static_cast<int>(devices_.size()))
    return;
  // On the reader's thread like every other use of the store; the list is read again after it.
  ++otherJobs_;
  std::shared_ptr<Mailbox> box = mailbox_;
  // Keys are captured, not rows, because a refresh may rebuild the list before the job runs.
  const int64_t from = devices_[static_cast<size_t>(fromRow)].key;
  const int64_t into = devices_[static_cast<size_t>(intoRow)].key;
  post(
      [this, box, from, into](ArchiveStore& store) {
        std::string text;
        try {
          StoreResult moved = store.merge(from, into);
          text = mergedText(moved.added, moved.differing);
        } catch (const ArchiveError& e) {
          text = archiveNotUpdatedText(e.what());
        }
        box->deliver([this, text] {
          --otherJobs_;
          // refresh() raises otherJobs_ again straight after the decrement, so the window does not
          // count as idle until the merged list has been read. The status text is therefore left
          // alone here.
          refresh();
          theOperator().info(text, Modality::Window);
        });
      },
      ArchiveReader::NO_LANE);
}

void ArchiveWindow::onExport() {
  std::optional<std::string> path =
      theOperator().saveFile("Records-archive.csv", "csv Files (*.csv)|*.csv|All Files (*.*)|*.*||");
  if (!path) return;
  ++otherJobs_;
  std::shared_ptr<Mailbox> box = mailbox_;
  // Read after the file name is chosen and copied into the job, so later changes to the filters do
  // not alter the export.
  const ArchiveSelection sel = selection();
  const std::string file = *path;
  post(
      [this, box, sel, file](ArchiveStore& store) {
        std::string text;
        try {
          text = csvWrittenText(writeArchiveCsv(store, sel, file), file);
        } catch (const ArchiveError& e) {
          text = csvNotWrittenText(e.what());
        }
        box->deliver([this, text] {
          --otherJobs_;
          // The status is cleared only if no summary or other job is still pending.
          if (idle()) status_->clear();
          theOperator().info(text, Modality::Window);
        });
      },
      ArchiveReader::NO_LANE);
}

void showArchiveWindow(QWidget* parent) {
  // At most one window is reused for each parent, found among its direct children. Without a
  // parent every call opens a new one.
  if (ArchiveWindow* open =
          parent ? parent->findChild<ArchiveWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr) {
    open->showNormal();
    open->raise();
    open->activateWindow();
    return;
  }
  const AppConfig& config = appConfig();
  // A copy of the address, because the opener is kept by the reader and called after this
  // function's locals may be gone.
  const std::string url = config.archiveUrl;
  auto* window =
      new ArchiveWindow([url] { return openArchive(url); },
                        ChartRule{config.archiveDayStartHour, config.archiveSuspectMinimum, config.func}, parent);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

}  // namespace tarvo
