/*
 * Draws the boardings of the ticked devices over a date range as a bar chart, with totals and a
 * list of suspect days, and offers CSV export and merging on the same data. A change of tick or
 * date leads to showSummary(), which takes selection(), reads the hour totals from the store and
 * redraws from the summary_ they make. Row i of the device list stands for entry i of devices_, so
 * refresh() rebuilds the two together. While updating_ is set showSummary() does nothing, which
 * lets several widgets change before one redraw.
 */
#include "archive/ArchiveWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

#include "app/ClientConfigFile.h"
#include "app/Operator.h"
#include "app/PlainText.h"
#include "app/Texts.h"
#include "archive/ArchiveTexts.h"

namespace tarvo {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(const char* s) { return QString::fromUtf8(s); }

// Splits the number by integer division: 20240315 / 10000 is 2024, 20240315 / 100 % 100 is 3 and
// 20240315 % 100 is 15.
QDate toDate(int day) { return QDate(day / 10000, day / 100 % 100, day % 100); }
// The way back: 2024 * 10000 + 3 * 100 + 15 = 20240315. Numbers built this way sort as the days
// do, so std::max can find the newest one.
int toDay(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

std::string deviceText(const ArchiveDevice& d) { return deviceLabel(d); }

}  // namespace

ArchiveWindow::ArchiveWindow(std::unique_ptr<ArchiveStore> store, int func, QWidget* parent)
    : QDialog(parent), store_(std::move(store)), func_(func) {
  setWindowTitle(q(recordsArchiveText()));
  // The widgets must exist before refresh() fills them.
  build();
  refresh();
  // The week up to the newest day archived, so a first look shows something.
  int newest = 0;
  // Looks through the whole archive, not just a range. A day counts if its text parses back as a
  // date, so a garbled record does not decide which week is shown.
  for (const DeviceEntry& d : devices_)
    for (const HourTotal& h : store_->hourTotals(d.key, 0, 99991231))
      if (parseDay(dayText(h.day))) newest = std::max(newest, h.day);
  // With no usable day in the archive the week ends today.
  if (!newest) newest = toDay(QDate::currentDate());
  // Both ends belong to the range, so minus 6 gives seven days: newest 20240307 starts at
  // 20240301.
  setRange(addDays(newest, -6), newest);
}

ArchiveWindow::~ArchiveWindow() = default;

void ArchiveWindow::build() {
  auto* grid = new QGridLayout(this);
  grid->addWidget(plainLabel(q(pickText("Dispositivos", "设备", "Devices")), this), 0, 0);
  deviceList_ = new QListWidget(this);
  deviceList_->setAccessibleName(q(pickText("Dispositivos", "设备", "Devices")));
  deviceList_->setMinimumWidth(280);
  // Spans three rows, beside the chart, the totals and the suspect days.
  grid->addWidget(deviceList_, 1, 0, 3, 1);

  auto* range = new QHBoxLayout;
  auto dateEdit = [&](const char* es, const char* zh, const char* en) {
    range->addWidget(plainLabel(q(pickText(es, zh, en)), this));
    auto* e = new QDateEdit(this);
    e->setDisplayFormat("yyyy-MM-dd");
    e->setCalendarPopup(true);
    e->setAccessibleName(q(pickText(es, zh, en)));
    range->addWidget(e);
    return e;
  };
  from_ = dateEdit("Desde", "从", "From");
  to_ = dateEdit("Hasta", "到", "To");
  range->addStretch();
  export_ = new QPushButton(q(exportCsvText()), this);
  export_->setAccessibleName("Export CSV");
  range->addWidget(export_);
  merge_ = new QPushButton(q(mergeIntoText()), this);
  merge_->setAccessibleName(q(mergeIntoText()));
  range->addWidget(merge_);
  // No signal of this box is connected: selection() reads its state when asked and showSummary()
  // makes no use of it, so ticking it leaves the chart alone.
  withConflicts_ = new QCheckBox(q(withConflictsText()), this);
  withConflicts_->setAccessibleName(q(withConflictsText()));
  range->addWidget(withConflicts_);
  conflicts_ = plainLabel({}, this);
  range->addWidget(conflicts_);
  grid->addLayout(range, 0, 1);

  auto* chart = new QChart;
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart_ = new QChartView(chart, this);
  chart_->setAccessibleName("Archive chart");
  chart_->setRenderHint(QPainter::Antialiasing);
  chart_->setMinimumSize(640, 360);
  grid->addWidget(chart_, 1, 1);
  totals_ = plainLabel({}, this);
  grid->addWidget(totals_, 2, 1);
  auto* suspectBox = new QVBoxLayout;
  suspectBox->addWidget(plainLabel(q(pickText("Días sospechosos (entradas y salidas difieren más del 10 %)",
                                              "可疑日期（上下车人数相差超过10%）",
                                              "Suspect days (get-on and get-off differ by more than 10 %)")), this));
  suspects_ = new QListWidget(this);
  suspects_->setAccessibleName(q(pickText("Días sospechosos", "可疑日期", "Suspect days")));
  suspects_->setMaximumHeight(120);
  suspectBox->addWidget(suspects_);
  grid->addLayout(suspectBox, 3, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(1, 1);

  // itemChanged also fires when code changes an item's flags, tick or tooltip, not just on a
  // click; refresh() therefore fills the list with updating_ set.
  connect(deviceList_, &QListWidget::itemChanged, this, [this] { showSummary(); });
  connect(from_, &QDateEdit::dateChanged, this, [this] { showSummary(); });
  connect(to_, &QDateEdit::dateChanged, this, [this] { showSummary(); });
  connect(export_, &QPushButton::clicked, this, &ArchiveWindow::onExport);
  connect(merge_, &QPushButton::clicked, this, &ArchiveWindow::onMerge);
  resize(1200, 680);
}

// Rebuilds the list with all devices ticked, so ticks the operator had removed come back. The date
// range is kept.
void ArchiveWindow::refresh() {
  updating_ = true;
  try {
    devices_ = store_->devices();
    conflicts_->setText(q(conflictsCountText(store_->conflictCount())));
  } catch (const ArchiveError& e) {
    // conflictCount() can fail after devices() has already succeeded; clearing keeps devices_ and
    // the list the same length.
    devices_.clear();
    totals_->setText(q(archiveUnavailableText(e.what())));
  }
  deviceList_->clear();
  for (const DeviceEntry& d : devices_) {
    // Given the list as parent, the item adds itself at the end and belongs to the list, which
    // deletes it on clear().
    auto* item = new QListWidgetItem(q(deviceText(d.device)), deviceList_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    item->setToolTip(plainToolTip(item->text()));
  }
  updating_ = false;
  showSummary();
}

void ArchiveWindow::setRange(int fromDay, int toDay) {
  // Without this, setting the first date would read the archive for the new start with the old
  // end, and the second date would read it again. The call at the end also draws when neither date
  // changed and no signal came.
  updating_ = true;
  from_->setDate(toDate(fromDay));
  to_->setDate(toDate(toDay));
  updating_ = false;
  showSummary();
}

void ArchiveWindow::setDeviceChecked(int row, bool checked) {
  // item() returns null for a row outside the list, so such a row is ignored. The redraw comes
  // through itemChanged.
  if (QListWidgetItem* item = deviceList_->item(row)) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

ArchiveSelection ArchiveWindow::selection() const {
  ArchiveSelection s;
  // The index is held below both lengths because it is used on the list and on devices_.
  for (int i = 0; i < deviceList_->count() && i < static_cast<int>(devices_.size()); ++i)
    if (deviceList_->item(i)->checkState() == Qt::Checked) s.devices.push_back(devices_[static_cast<size_t>(i)]);
  s.fromDay = toDay(from_->date());
  s.toDay = toDay(to_->date());
  s.func = func_;
  s.withConflicts = withConflicts_->isChecked();
  return s;
}

void ArchiveWindow::showSummary() {
  // Reached from signals while refresh() or setRange() is still at work; both call again once they
  // are done.
  if (updating_) return;
  ArchiveSelection sel = selection();
  std::vector<DeviceHours> hours;
  try {
    for (const DeviceEntry& d : sel.devices) hours.emplace_back(d.device, store_->hourTotals(d.key, sel.fromDay, sel.toDay));
  } catch (const ArchiveError& e) {
    totals_->setText(q(archiveUnavailableText(e.what())));
    // Leaves before summary_ is replaced, so summary() and the chart still agree with each other.
    return;
  }
  summary_ = summarize(hours, sel.fromDay, sel.toDay);

  QChart* chart = chart_->chart();
  // Series go first, and take their bar sets with them, so no series is attached to an axis when
  // it is removed.
  chart->removeAllSeries();
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    // removeAxis() hands ownership back to the caller; without the delete every redraw would leak
    // two axes.
    delete axis;
  }
  auto* on = new QBarSet(q(pickText("Suben", "上车", "Get on")));
  auto* off = new QBarSet(q(pickText("Bajan", "下车", "Get off")));
  // The tallest single bar of either set, used to scale the value axis.
  int64_t top = 0;
  // labels, getOn and getOff run in parallel: index i is the same day or hour in all three.
  for (size_t i = 0; i < summary_.labels.size(); ++i) {
    on->append(static_cast<qreal>(summary_.getOn[i]));
    off->append(static_cast<qreal>(summary_.getOff[i]));
    top = std::max({top, summary_.getOn[i], summary_.getOff[i]});
  }
  auto* series = new QBarSeries;
  series->append(on);
  series->append(off);
  chart->addSeries(series);
  auto* categories = new QBarCategoryAxis;
  for (const std::string& l : summary_.labels) categories->append(q(l));
  if (summary_.labels.size() > 24) categories->setLabelsAngle(-90);  // a month's days stand upright, not elided
  categories->setTitleText(summary_.byDay ? q(pickText("Día", "日期", "Day")) : q(pickText("Hora", "小时", "Hour")));
  // An axis and a series must both be in the chart before attachAxis() can join them, hence
  // addSeries() and addAxis() come first.
  chart->addAxis(categories, Qt::AlignBottom);
  series->attachAxis(categories);
  auto* values = new QValueAxis;
  values->setLabelFormat("%d");
  // Leaves 5 % of room above the tallest bar: top 200 gives 0 to 210, which applyNiceNumbers() may
  // then round to even steps. With no boardings the range is 0 to 1, so it is not empty.
  values->setRange(0, top > 0 ? static_cast<qreal>(top) * 1.05 : 1.0);
  values->applyNiceNumbers();
  chart->addAxis(values, Qt::AlignLeft);
  series->attachAxis(values);
  chart->setTitle(summary_.byDay ? q(pickText("Pasajeros por día", "每日乘客", "Passengers per day"))
                                 : q(pickText("Pasajeros por hora del día", "每小时乘客", "Passengers per hour of day")));

  // The casts match %lld, since int64_t is plain long on some platforms.
  totals_->setText(q(format(pickText("Total: suben %lld, bajan %lld", "合计：上车 %lld，下车 %lld",
                                     "Total: get on %lld, get off %lld"),
                            static_cast<long long>(summary_.totalOn), static_cast<long long>(summary_.totalOff))));
  suspects_->clear();
  for (const SuspectDay& s : summary_.suspects) {
    suspects_->addItem(q(format(pickText("%s  %s  suben %lld, bajan %lld", "%s  %s  上车 %lld，下车 %lld",
                                         "%s  %s  get on %lld, get off %lld"),
                                dayText(s.day).c_str(), deviceText(s.device).c_str(), static_cast<long long>(s.getOn),
                                static_cast<long long>(s.getOff))));
  }
}

int ArchiveWindow::currentRow() const { return deviceList_->currentRow(); }

void ArchiveWindow::onMerge() {
  const int from = currentRow();
  // The device merged away must be one without a MAC. No current row (-1) ends in the same
  // message.
  if (from < 0 || from >= static_cast<int>(devices_.size()) || devices_[static_cast<size_t>(from)].device.identified())
    return theOperator().info(pickText("Elija primero un dispositivo no identificado.", "请先选择一个未识别的设备。",
                                       "Choose a device that is not identified first."),
                              Modality::Window);
  QDialog choose(this);
  choose.setWindowTitle(q(mergeIntoText()));
  auto* layout = new QVBoxLayout(&choose);
  auto* targets = new QComboBox(&choose);
  targets->setAccessibleName(q(mergeIntoText()));
  // Maps a position in the combo box to a row of devices_. If rows 0 and 2 are identified and row
  // 1 is not, rows is {0, 2} and choosing the second entry gives row 2.
  std::vector<int> rows;
  for (size_t i = 0; i < devices_.size(); ++i)
    if (devices_[i].device.identified()) {
      targets->addItem(q(deviceText(devices_[i].device)));
      rows.push_back(static_cast<int>(i));
    }
  layout->addWidget(targets);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &choose);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &choose, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &choose, &QDialog::reject);
  // rows is tested first, so the dialog does not open without a target. A combo box with entries
  // starts at index 0, which makes the index below valid.
  if (rows.empty() || choose.exec() != QDialog::Accepted) return;
  mergeInto(from, rows[static_cast<size_t>(targets->currentIndex())]);
}

void ArchiveWindow::mergeInto(int fromRow, int intoRow) {
  // Checks the range of the rows and nothing else; that the source is not identified is tested in
  // onMerge().
  if (fromRow < 0 || intoRow < 0 || fromRow >= static_cast<int>(devices_.size()) ||
      intoRow >= static_cast<int>(devices_.size()))
    return;
  try {
    StoreResult moved = store_->merge(devices_[static_cast<size_t>(fromRow)].key, devices_[static_cast<size_t>(intoRow)].key);
    // refresh() replaces devices_, so fromRow and intoRow may mean other devices from here on. It
    // runs before the message, so the window behind it already shows the merged state.
    refresh();
    theOperator().info(mergedText(moved.added, moved.differing), Modality::Window);
  } catch (const ArchiveError& e) {
    theOperator().info(archiveNotUpdatedText(e.what()), Modality::Window);
  }
}

void ArchiveWindow::onExport() {
  // No value means the operator cancelled, and nothing is written.
  std::optional<std::string> path = theOperator().saveFile("Records-archive.csv", "csv Files (*.csv)|*.csv|All Files (*.*)|*.*||");
  if (!path) return;
  try {
    // The ticks, dates and conflicts box are read here, after the file was chosen.
    size_t rows = writeArchiveCsv(*store_, selection(), *path);
    theOperator().info(csvWrittenText(rows, *path), Modality::Window);
  } catch (const ArchiveError& e) {
    theOperator().info(csvNotWrittenText(e.what()), Modality::Window);
  }
}

void showArchiveWindow(QWidget* parent) {
  std::unique_ptr<ArchiveStore> store;
  try {
    // Opened before the window is built, so a failure gives a message and no window.
    store = openArchive(appConfig().archiveUrl);
  } catch (const ArchiveError& e) {
    return theOperator().info(archiveUnavailableText(e.what()), Modality::Window);
  }
  auto* window = new ArchiveWindow(std::move(store), appConfig().func, parent);
  // show() returns at once and no pointer is kept, so the window deletes itself when closed, and
  // the store it owns goes with it.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

}  // namespace tarvo
