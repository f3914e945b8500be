#include "fleet/ui/CAllDevices.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/AccessKeys.h"
#include "app/ui/ClientConfigFile.h"
#include "app/ui/Operator.h"
#include "app/ui/PlainText.h"
#include "app/Texts.h"
#include "fleet/ui/FleetTableModel.h"
#include "fleet/RecordBatch.h"
#include "link/Requests.h"
#include "livepage/LiveTexts.h"
#include "livepage/PageContext.h"

namespace tarvo {

namespace {
constexpr int REFRESH_MS = 500;  // twice a second: the seconds since the last reply never lag by a whole one
}

CAllDevices::CAllDevices(SlotTable& table, FleetFeed& feed, std::function<void(int)> showSlot, QWidget* parent)
    : TopWindow(parent), slots_(table), feed_(feed), showSlot_(std::move(showSlot)) {
  setWindowTitle(QString::fromUtf8(pickText("Todos los equipos", "全部设备", "All Devices")));
  setAccessibleName(windowTitle());
  model_ = new FleetTableModel(this);
  sorted_ = new QSortFilterProxyModel(this);
  sorted_->setSourceModel(model_);
  sorted_->setSortRole(FleetTableModel::SORT_ROLE);
  sorted_->setDynamicSortFilter(true);

  view_ = new QTableView(this);
  view_->setAccessibleName("Devices");
  view_->setModel(sorted_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->verticalHeader()->hide();
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);  // slot order until a heading is clicked
  view_->setSortingEnabled(true);
  // Sized to the texts when they change shape, not at every refresh: measuring every cell costs milliseconds.
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->horizontalHeader()->setStretchLastSection(true);
  connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
    if (!sizing_ && column != view_->horizontalHeader()->count() - 1) setByOperator_.insert(column);
  });
  connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    if (showSlot_) showSlot_(i.data(FleetTableModel::SLOT_ROLE).toInt());
  });

  auto button = [this](const char* es, const char* zh, const char* en) {
    auto* b = new QPushButton(QString::fromUtf8(pickText(es, zh, en)), this);
    b->setAccessibleName(b->text());
    setEnglishCaption(b, en);
    return b;
  };
  QPushButton* setTime = button("Ajustar hora", "校时", "Set Time");
  download_ = button("Descargar registros", "下载记录", "Download Records");
  txt_ = new QRadioButton("txt", this);
  excel_ = new QRadioButton("excel", this);
  txt_->setAccessibleName("txt");
  excel_->setAccessibleName("excel");
  txt_->setChecked(true);
  connect(setTime, &QPushButton::clicked, this, &CAllDevices::onSetTime);
  connect(download_, &QPushButton::clicked, this, &CAllDevices::onDownloadRecords);

  auto* actions = new QHBoxLayout;
  actions->addWidget(setTime);
  actions->addSpacing(24);
  actions->addWidget(txt_);
  actions->addWidget(excel_);
  actions->addWidget(download_);
  actions->addSpacing(24);
  timeNote_ = plainLabel(QString(), this);
  timeNote_->setObjectName("timeNote");
  actions->addWidget(timeNote_, 1);
  auto* root = new QVBoxLayout(this);
  root->addWidget(view_, 1);
  root->addLayout(actions);

  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &CAllDevices::refresh);
  // Every column without scrolling on a 1366-wide screen.
  QSize size(1340, 560);
  if (QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableGeometry().size());
  resize(size);
  assignAccessKeys(this);
  refresh();
}

CAllDevices::~CAllDevices() = default;

bool CAllDevices::linkUp(int slot) const {
  const DeviceSlot& s = slots_.slot(slot);
  return s.inUse() && s.connected.load() == 1 && s.socket.load() != -1;
}

void CAllDevices::refresh() {
  std::vector<JobStatus> jobs;
  if (batch_) jobs = batch_->statuses();
  const std::tm pcNow = theOperator().now();
  const int64_t steadyNow = steadyNowMs();
  std::vector<FleetRow> rows;
  for (int i = 0; i < SLOT_COUNT; ++i) {
    DeviceSlot& s = slots_.slot(i);
    if (!s.inUse()) continue;
    SlotFacts f;
    f.slot = i;
    f.address = s.ipText;
    f.linkUp = linkUp(i);
    f.drops = s.dropCount.load();
    f.lastReplyMs = s.lastReplyMs.load();
    f.view = feed_.view(i);
    for (const JobStatus& j : jobs)
      if (j.slot == i) f.download = jobText(j);
    rows.push_back(makeFleetRow(f, pcNow, steadyNow));
  }
  std::string shape;
  for (const FleetRow& r : rows)
    for (int c : {COL_ADDRESS, COL_STATUS, COL_FIRMWARE, COL_ATTENTION, COL_DOWNLOAD}) shape += r.cells[c] + '\n';
  model_->update(std::move(rows));
  noteTimeSet(pcNow, steadyNow);
  if (shape != shape_) {
    shape_ = std::move(shape);
    sizeColumns();
  }

  // The sum waits while the close question is open; it comes once that closes.
  if (batch_ && !summaryShown_ && !asking_ && batch_->finished()) {
    summaryShown_ = true;
    download_->setEnabled(true);
    theOperator().info(batch_->summaryText(), Modality::Window);
  }
}

void CAllDevices::sizeColumns() {
  QHeaderView* header = view_->horizontalHeader();
  sizing_ = true;
  if (!sized_) {
    view_->resizeColumnsToContents();
    sized_ = !model_->rows().empty();
  } else {
    // Afterwards a column only grows to a longer text: it never jumps back and forth between
    // refreshes, and one the operator has set keeps the width given to it.
    for (int c = 0; c < header->count(); ++c) {
      if (setByOperator_.count(c)) continue;
      int want = std::max(static_cast<QAbstractItemView*>(view_)->sizeHintForColumn(c), header->sectionSizeHint(c));
      if (want > header->sectionSize(c)) header->resizeSection(c, want);
    }
  }
  sizing_ = false;
}

std::vector<int> CAllDevices::chosenSlots() const {
  std::vector<int> chosen;
  for (const QModelIndex& i : view_->selectionModel()->selectedRows())
    chosen.push_back(i.data(FleetTableModel::SLOT_ROLE).toInt());
  if (chosen.empty())
    for (const FleetRow& r : model_->rows()) chosen.push_back(r.slot);
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

void CAllDevices::onSetTime() {
  timeSetSlots_.clear();
  timeSetAtMs_ = steadyNowMs();
  for (int slot : chosenSlots())
    if (linkUp(slot) && setDeviceClock(slots_.slot(slot), DeviceClock::fromLocalTime(theOperator().now())) == 1)
      timeSetSlots_.push_back(slot);
  noteTimeSet(theOperator().now(), steadyNowMs());
}

void CAllDevices::noteTimeSet(const std::tm& pcNow, int64_t steadyNow) {
  if (timeSetSlots_.empty()) return;
  int set = 0, answered = 0;
  for (int slot : timeSetSlots_) {
    DeviceView v = feed_.view(slot);
    // Only a clock read after the press tells; one a device dropped before sending never comes.
    if (!v.hasClock || v.clockAtMs <= timeSetAtMs_) {
      answered += linkUp(slot) ? 0 : 1;
      continue;
    }
    int64_t off = clockOffsetSeconds(v.clock, steadyNow - v.clockAtMs, pcNow);
    bool matches = off >= -TIME_SET_WITHIN_S && off <= TIME_SET_WITHIN_S;
    // A reply already on its way at the press reads the old time: a later one decides.
    if (!matches && v.clockAtMs - timeSetAtMs_ < 2500) continue;
    ++answered;
    set += matches ? 1 : 0;
  }
  const int sent = static_cast<int>(timeSetSlots_.size());
  const bool done = answered == sent;
  timeNote_->setText(QString::fromStdString(timeSetOnDevicesText(set, sent, done)));
  timeNote_->setAccessibleName(timeNote_->text());
  if (done) timeSetSlots_.clear();
}

bool CAllDevices::downloading() const { return batch_ && !batch_->finished(); }

void CAllDevices::onDownloadRecords() {
  if (downloading()) return;
  refresh();  // the rows as they are now: a slot released a moment ago is not chosen
  std::vector<int> chosen = chosenSlots();
  if (chosen.empty()) return;
  std::optional<std::string> folder = theOperator().chooseFolder(
      pickText("Elija la carpeta para los registros", "选择保存记录的文件夹", "Choose the folder for the records"));
  if (!folder) return;
  std::vector<RecordBatch::Target> targets;
  for (int slot : chosen) {
    DeviceSlot& s = slots_.slot(slot);
    auto* page = dynamic_cast<PageContext*>(s.page.get());
    targets.push_back({slot, s.ipText, &s, linkUp(slot),
                       page ? page->archiveDevice() : ArchiveDevice{s.ipText, "", "", ""}, s.identity()});
  }
  batch_ = std::make_unique<RecordBatch>(*folder, excel_->isChecked() ? 1 : 0, appConfig().func, theOperator().now());
  summaryShown_ = false;
  download_->setEnabled(false);
  batch_->start(targets);
  refresh();
}

void CAllDevices::closeEvent(QCloseEvent* e) {
  if (downloading()) {
    asking_ = true;
    bool abandon =
        theOperator().question(pickText("Advertencia", "提示", "Warning"),
                               pickText("Hay descargas en curso. ¿Abandonarlas?", "仍有记录正在下载。放弃这些下载吗?",
                                        "Downloads are still running. Abandon them?"),
                               Modality::Window, Answer::No, [this] { return !downloading(); });
    asking_ = false;
    if (!abandon && !downloading()) {
      // They ended while the question was open: nothing is left to abandon, and the window closes as asked.
      refresh();
      e->accept();
      return;
    }
    if (!abandon) {
      e->ignore();
      return;
    }
    batch_->abandon();
    batch_.reset();
    summaryShown_ = true;
    download_->setEnabled(true);
  }
  e->accept();
}

void CAllDevices::showEvent(QShowEvent* e) {
  refresh();
  timer_->start(REFRESH_MS);
  QWidget::showEvent(e);
}

void CAllDevices::hideEvent(QHideEvent* e) {
  timer_->stop();
  QWidget::hideEvent(e);
}

}  // namespace tarvo
