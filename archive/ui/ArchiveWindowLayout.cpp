// The archive window's controls and where they sit; what they do is in ArchiveWindow.cpp.
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include "app/Texts.h"
#include "app/ui/PlainText.h"
#include "archive/ArchiveTexts.h"
#include "archive/ui/ArchiveBarChart.h"
#include "archive/ui/ArchiveWindow.h"

namespace tarvo {

namespace {

// Builds the window's controls and connects them to the slots that act on them. build() lays out a
// two-column grid, with the device list on the left and the dates, chart, totals and notes on the
// right, and has buildNotes() make the note widgets it then places. Nothing is queried here:
// labels that wait for an answer start empty, and changes made later reach requestSummary() and
// the button handlers through the connections.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Gives the widget pointers their values, some through buildNotes(); the class declares them
// without initial values, so this has to run before any method that uses them. rule_ must already
// be set, because the rule note is worded from it.
void ArchiveWindow::build() {
  auto* grid = new QGridLayout(this);
  grid->addWidget(plainLabel(q(pickText("Dispositivos", "设备", "Devices")), this), 0, 0);
  deviceList_ = new QListWidget(this);
  deviceList_->setAccessibleName(q(pickText("Dispositivos", "设备", "Devices")));
  deviceList_->setMinimumWidth(280);
  // Spans rows 1 to 3, so the list stands beside the chart, the totals and the notes.
  grid->addWidget(deviceList_, 1, 0, 3, 1);

  auto* range = new QHBoxLayout;
  // Appends a caption and its editor to `range`, so the order of the calls is the order on screen.
  // The editors are connected further down.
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
  status_ = plainLabel({}, this);
  range->addWidget(status_);
  range->addStretch();
  export_ = new QPushButton(q(exportCsvText()), this);
  export_->setAccessibleName("Export CSV");
  range->addWidget(export_);
  merge_ = new QPushButton(q(mergeIntoText()), this);
  merge_->setAccessibleName(q(mergeIntoText()));
  range->addWidget(merge_);
  withConflicts_ = new QCheckBox(q(withConflictsText()), this);
  withConflicts_->setAccessibleName(q(withConflictsText()));
  range->addWidget(withConflicts_);
  conflicts_ = plainLabel({}, this);
  range->addWidget(conflicts_);
  grid->addLayout(range, 0, 1);

  chart_ = new ArchiveBarChart(this);
  chart_->setAccessibleName("Archive chart");
  chart_->setNumberText([](long long n) { return q(groupedNumber(n)); });
  grid->addWidget(chart_, 1, 1);
  totals_ = plainLabel({}, this);
  grid->addWidget(totals_, 2, 1);
  auto* suspectBox = new QVBoxLayout;
  // Has to come before the addWidget calls below, which place the labels and the button it
  // creates.
  buildNotes();
  suspectBox->addWidget(ruleNote_);
  // A view over a model: three years of suspect days arrive in one step, not item by item.
  suspects_ = new QListView(this);
  // setModel() does not take ownership; the model is freed because the view is also its parent.
  suspects_->setModel(new QStringListModel(suspects_));
  suspects_->setUniformItemSizes(true);
  suspects_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  suspects_->setAccessibleName(q(pickText("Días sospechosos", "可疑日期", "Suspect days")));
  suspects_->setMaximumHeight(120);
  suspectBox->addWidget(suspects_);
  suspectBox->addWidget(stations_);
  auto* impossibleRow = new QHBoxLayout;
  impossibleRow->addWidget(impossibleNote_);
  impossibleRow->addWidget(listImpossible_);
  impossibleRow->addStretch();
  suspectBox->addLayout(impossibleRow);
  grid->addLayout(suspectBox, 3, 1);
  // Extra space goes to column 1 and row 1, where the chart is, when the window grows.
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(1, 1);

  // itemChanged also fires when code alters an item, and updating_ is not tested here as it is for
  // the dates.
  connect(deviceList_, &QListWidget::itemChanged, this, [this] { requestSummary(); });
  for (QDateEdit* e : {from_, to_})
    connect(e, &QDateEdit::dateChanged, this, [this] {
      // Dates set by code while updating_ is true neither count as the operator's choice nor ask
      // for a summary.
      if (updating_) return;
      rangeChosen_ = true;
      requestSummary();
    });
  connect(export_, &QPushButton::clicked, this, &ArchiveWindow::onExport);
  connect(merge_, &QPushButton::clicked, this, &ArchiveWindow::onMerge);
  resize(1200, 720);
}

// The notes under the chart: the suspect rule applied, the days taken from station statistics,
// and the records left out for their time with a way to list them.
void ArchiveWindow::buildNotes() {
  ruleNote_ = plainLabel(q(suspectRuleText(rule_.suspectMinimum, rule_.dayStartHour)), this);
  ruleNote_->setWordWrap(true);
  stations_ = plainLabel({}, this);
  stations_->setWordWrap(true);
  // An explicitly hidden child stays hidden when the window is shown, until it is shown itself.
  stations_->hide();
  impossibleNote_ = plainLabel({}, this);
  impossibleNote_->hide();
  listImpossible_ = new QPushButton(q(listImpossibleText()), this);
  listImpossible_->setAccessibleName(q(listImpossibleText()));
  listImpossible_->hide();
  connect(listImpossible_, &QPushButton::clicked, this, &ArchiveWindow::showImpossibleList);
}

}  // namespace tarvo
