// The live page's controls: how they are built and laid out; what they do is in CTarvoMainClient.cpp.
#include "livepage/ui/CTarvoMainClient.h"

#include <algorithm>
#include <atomic>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/AccessKeys.h"
#include "app/ui/ClientConfigFile.h"
#include "app/ui/Ipv4Field.h"
#include "app/ui/Operator.h"
#include "app/ui/PlainText.h"
#include "app/ui/SlotTableAccess.h"
#include "app/ui/CProgressBar.h"
#include "app/Texts.h"
#include "app/ui/UiThread.h"
#include "app/Version.h"
#include "link/DeviceText.h"
#include "link/Requests.h"
#include "livepage/ui/CameraPanel.h"
#include "livepage/LiveTexts.h"
#include "livepage/ui/PageMaintenance.h"
#include "livepage/ProcessCtrl.h"
#include "livepage/ProgressLine.h"
#include "fleet/FleetRows.h"
#include "records/ui/RecordDownload.h"
#include "settings/ui/PageSettings.h"

namespace tarvo {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QLabel* caption(const char* es, const char* zh, const char* en, QWidget* buddy, QWidget* parent) {
  auto* l = plainLabel(QString::fromUtf8(pickText(es, zh, en)), parent);
  if (buddy) {
    l->setBuddy(buddy);
    buddy->setAccessibleName(l->text());
  }
  return l;
}

// A value shown by the page: its accessible name is the value itself, its description the caption.
QLabel* value(const QString& text, const QString& name, QWidget* parent) {
  auto* l = plainLabel(text, parent);
  l->setAccessibleDescription(name);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

QGroupBox* group(const char* es, const char* zh, const char* en, QWidget* parent) {
  auto* g = new QGroupBox(QString::fromUtf8(pickText(es, zh, en)), parent);
  g->setAccessibleName(g->title());
  return g;
}

}  // namespace

QPushButton* CTarvoMainClient::button(const char* es, const char* zh, const char* en) {
  auto* b = new QPushButton(QString::fromUtf8(pickText(es, zh, en)), this);
  b->setAccessibleName(b->text());
  setEnglishCaption(b, en);
  return b;
}

void CTarvoMainClient::buildControls() {
  // Where the window is smaller than the page (a small laptop screen), the page scrolls.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  outer->addWidget(scroll_);
  auto* content = new QWidget(scroll_);
  auto* root = new QHBoxLayout(content);
  // The controls at the left are two parts: one column where the page is tall enough for both,
  // side by side where it is not (see arrangeColumns).
  leftColumn_ = new QWidget(content);
  auto* leftOuter = new QVBoxLayout(leftColumn_);
  leftOuter->setContentsMargins(0, 0, 0, 0);
  columns_ = new QBoxLayout(QBoxLayout::TopToBottom);
  leftOuter->addLayout(columns_);
  for (QWidget*& part : columnParts_) {
    part = new QWidget(leftColumn_);
    part->setMaximumWidth(COLUMN_MAX_WIDTH);
    columns_->addWidget(part, 0, Qt::AlignTop);
  }
  auto* first = new QVBoxLayout(columnParts_[0]);
  auto* second = new QVBoxLayout(columnParts_[1]);
  first->setContentsMargins(0, 0, 0, 0);
  second->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* left = first;
  root->addWidget(leftColumn_, 0);

  // Login.
  QGroupBox* login = group("Cargando equipo", "设备登入", "Load Device", this);
  auto* lg = new QGridLayout(login);
  status_ = value(QString::fromUtf8(disconnectedText().c_str()), "status", login);
  address_ = new Ipv4Field(login);
  port_ = new QLineEdit(login);
  port_->setMaxLength(5);
  user_ = new QLineEdit(login);
  user_->setMaxLength(32);
  password_ = new QLineEdit(login);
  password_->setMaxLength(32);
  password_->setEchoMode(QLineEdit::Password);
  QLabel* statusCaption = caption("Estatus:", "连接状态:", "Status:", nullptr, login);
  status_->setAccessibleDescription(statusCaption->text());
  // Under the status, while attempts fail, the reason and since when, so nobody has to hover.
  statusReason_ = value({}, statusCaption->text(), login);
  statusReason_->setObjectName("statusReason");
  statusReason_->setWordWrap(true);
  statusReason_->hide();
  auto* statusLines = new QVBoxLayout;
  statusLines->setContentsMargins(0, 0, 0, 0);
  statusLines->setSpacing(0);
  statusLines->addWidget(status_);
  statusLines->addWidget(statusReason_);
  lg->addWidget(statusCaption, 0, 0);
  lg->addLayout(statusLines, 0, 1);
  QLabel* ipCaption = caption("IP:", "IP:", "IP:", nullptr, login);
  ipCaption->setBuddy(address_->octet(0));
  address_->setAccessibleName(ipCaption->text());
  lg->addWidget(ipCaption, 1, 0);
  lg->addWidget(address_, 1, 1);
  lg->addWidget(caption("Port Puerto:", "端口:", "Port:", port_, login), 2, 0);
  lg->addWidget(port_, 2, 1);
  lg->addWidget(caption("Usuario:", "用户名:", "Username:", user_, login), 3, 0);
  lg->addWidget(user_, 3, 1);
  lg->addWidget(caption("Contrasena:", "密码:", "Password:", password_, login), 4, 0);
  lg->addWidget(password_, 4, 1);
  QPushButton* connectButton = button("Conectado", "登入", "Connect");
  QPushButton* disconnectButton = button("Desconectado", "断开连接", "Disconnect");
  auto* lb = new QHBoxLayout;
  lb->addWidget(connectButton);
  lb->addWidget(disconnectButton);
  lg->addLayout(lb, 5, 0, 1, 2);
  connect(connectButton, &QPushButton::clicked, this, &CTarvoMainClient::onConnect);
  connect(disconnectButton, &QPushButton::clicked, this, &CTarvoMainClient::onDisconnect);
  connect(password_, &QLineEdit::returnPressed, this, &CTarvoMainClient::onConnect);
  // Enter in the address or the port presses Connect too.
  connect(port_, &QLineEdit::returnPressed, this, &CTarvoMainClient::onConnect);
  for (int i = 0; i < 4; ++i)
    connect(address_->octet(i), &QLineEdit::returnPressed, this, &CTarvoMainClient::onConnect);
  left->addWidget(login);

  // Clock.
  QGroupBox* clockBox = group("Ajuste de tiempo", "时间设置", "Time Setting", this);
  auto* cg = new QGridLayout(clockBox);
  clock_ = value("0000-00-00  00:00:00", "clock", clockBox);
  weekday_ = value("", "weekday", clockBox);
  QPushButton* setTime = button("Configurar tiempo", "同步本地电脑时间", "Set Time");
  cg->addWidget(clock_, 0, 0);
  cg->addWidget(weekday_, 0, 1);
  cg->addWidget(setTime, 1, 0, 1, 2);
  timeNote_ = plainLabel(QString(), clockBox);
  timeNote_->setObjectName("timeNote");
  timeNote_->setWordWrap(true);
  timeNote_->hide();  // no room taken until Set Time has something to say
  cg->addWidget(timeNote_, 2, 0, 1, 2);
  connect(setTime, &QPushButton::clicked, this, &CTarvoMainClient::onSetTime);
  left->addWidget(clockBox);

  // GPS.
  QGroupBox* gps = group("GPS La información", "GPS信息", "GPS information", this);
  auto* gg = new QGridLayout(gps);
  lng_ = value("0", "", gps);
  lat_ = value("0", "", gps);
  speed_ = value("0", "", gps);
  QLabel* captions[3] = {caption("Lng:", "经度:", "Lng:", nullptr, gps), caption("Lat:", "维度:", "Lat:", nullptr, gps),
                         caption("Speed:", "速度:", "Speed:", nullptr, gps)};
  QLabel* values[3] = {lng_, lat_, speed_};
  for (int i = 0; i < 3; ++i) {
    values[i]->setAccessibleDescription(captions[i]->text());
    gg->addWidget(captions[i], i, 0);
    gg->addWidget(values[i], i, 1);
  }
  left->addWidget(gps);

  first->addStretch(1);
  left = second;

  // Doors.
  auto* doors = new QGridLayout;
  for (int d = 0; d < 4; ++d) {
    doorGroup_[d] = new QGroupBox(q(doorTitle(d, true)), this);
    doorGroup_[d]->setAccessibleName(doorGroup_[d]->title());
    auto* dg = new QGridLayout(doorGroup_[d]);
    getOn_[d] = value("0", "", doorGroup_[d]);
    getOff_[d] = value("0", "", doorGroup_[d]);
    QLabel* on = caption("Sube:", "上车:", "Get on:", nullptr, doorGroup_[d]);
    QLabel* off = caption("Bajar:", "下车:", "Get off:", nullptr, doorGroup_[d]);
    getOn_[d]->setAccessibleDescription(QString("%1 %2").arg(on->text()).arg(d + 1));
    getOff_[d]->setAccessibleDescription(QString("%1 %2").arg(off->text()).arg(d + 1));
    dg->addWidget(on, 0, 0);
    dg->addWidget(getOn_[d], 0, 1);
    dg->addWidget(off, 1, 0);
    dg->addWidget(getOff_[d], 1, 1);
    doors->addWidget(doorGroup_[d], d / 2, d % 2);
  }
  left->addLayout(doors);
  QPushButton* reset = button("Resetear Contador", "清零计数", "Reset Counter");
  connect(reset, &QPushButton::clicked, this, &CTarvoMainClient::onResetCounter);
  left->addWidget(reset);

  // Records.
  QGroupBox* recordBox = group("Historial de conteo", "记录", "Record", this);
  auto* rg = new QGridLayout(recordBox);
  recordTotal_ = value("0", "", recordBox);
  QLabel* totalCaption = caption("Total:", "记录总数:", "Total:", nullptr, recordBox);
  recordTotal_->setAccessibleDescription(totalCaption->text());
  txt_ = new QRadioButton("txt", recordBox);
  excel_ = new QRadioButton("excel", recordBox);
  txt_->setAccessibleName("txt");
  excel_->setAccessibleName("excel");
  txt_->setChecked(true);
  QPushButton* download = button("Desacargar registro", "下载记录", "Download Record");
  QPushButton* erase = button("Borrar reg", "清空记录", "Erase Record");
  rg->addWidget(totalCaption, 0, 0);
  rg->addWidget(recordTotal_, 0, 1);
  rg->addWidget(txt_, 1, 0);
  rg->addWidget(excel_, 1, 1);
  rg->addWidget(download, 2, 0);
  rg->addWidget(erase, 2, 1);
  connect(download, &QPushButton::clicked, this, &CTarvoMainClient::onDownloadRecord);
  connect(erase, &QPushButton::clicked, this, [this] { maintenance_->onEraseRecord(); });
  left->addWidget(recordBox);

  // Maintenance and settings.
  auto* mg = new QGridLayout;
  QPushButton* restart = button("Restaurar equipo", "重启设备", "Restart Device");
  QPushButton* factory = button("Reseteo de fabrica", "恢复出厂设置", "Restore Factory Set");
  QPushButton* updateSystem = button("Act el sistema", "升级系统", "Update System");
  updateShell_ = button("Act el sistema", "升级脚本", "Update Shell");
  loadLog_ = button("Load log", "下载日志", "Load log");
  QPushButton* paramSet = button("Parametros set", "参数设置", "Parameter Set");
  systemTest_ = button("TEST", "系统测试", "SYSTEM TEST");
  mg->addWidget(restart, 0, 0);
  mg->addWidget(factory, 0, 1);
  mg->addWidget(updateSystem, 1, 0);
  mg->addWidget(updateShell_, 1, 1);
  mg->addWidget(paramSet, 2, 0);
  mg->addWidget(loadLog_, 2, 1);
  mg->addWidget(systemTest_, 3, 0);
  connect(restart, &QPushButton::clicked, this, [this] { maintenance_->onRestartDevice(); });
  connect(factory, &QPushButton::clicked, this, [this] { maintenance_->onRestoreFactory(); });
  connect(updateSystem, &QPushButton::clicked, this, [this] { maintenance_->onUpdateSystem(); });
  connect(updateShell_, &QPushButton::clicked, this, [this] { maintenance_->onUpdateShell(); });
  connect(loadLog_, &QPushButton::clicked, this, [this] { maintenance_->onLoadLog(); });
  connect(paramSet, &QPushButton::clicked, this, [this] { settings_->showParamSetting(); });
  connect(systemTest_, &QPushButton::clicked, this, [this] { settings_->showSystemTest(); });
  left->addLayout(mg);
  left->addStretch(1);
  left = leftOuter;
  left->addStretch(1);

  firmware_ = value(QString::fromUtf8(firmwareText("-").c_str()), "firmware", this);
  auto* version = plainLabel("Version-" TARVO_VERSION, this);
  version->setAccessibleName(version->text());
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(firmware_);
  bottom->addStretch(1);
  bottom->addWidget(version);
  left->addLayout(bottom);

  camera_ = new CameraPanel(*this, content);
  root->addWidget(camera_, 1);
  scroll_->setWidget(content);
}

void CTarvoMainClient::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  arrangeColumns(e->size().height());
}

void CTarvoMainClient::arrangeColumns(int pageHeight) {
  const QLayout* rootLayout = scroll_->widget()->layout();
  QMargins m = rootLayout->contentsMargins();
  int bottom = leftColumn_->layout()->itemAt(leftColumn_->layout()->count() - 1)->sizeHint().height();
  int stacked = columnParts_[0]->sizeHint().height() + columnParts_[1]->sizeHint().height() + bottom +
                2 * columns_->spacing() + m.top() + m.bottom();
  QBoxLayout::Direction want = pageHeight >= stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (columns_->direction() == want) return;
  columns_->setDirection(want);
  // Side by side, both parts are as wide as the wider one needs, so the pictures get the rest.
  int side = std::max(columnParts_[0]->minimumSizeHint().width(), columnParts_[1]->minimumSizeHint().width());
  for (QWidget* part : columnParts_) {
    part->setMinimumWidth(want == QBoxLayout::TopToBottom ? 0 : side);
    part->setMaximumWidth(want == QBoxLayout::TopToBottom ? COLUMN_MAX_WIDTH : side);
  }
  leftColumn_->setMaximumWidth(want == QBoxLayout::TopToBottom ? COLUMN_MAX_WIDTH : QWIDGETSIZE_MAX);
}

}  // namespace tarvo
