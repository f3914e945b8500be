#include "livepage/CTarvoMainClient.h"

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

#include "app/AccessKeys.h"
#include "app/ClientConfigFile.h"
#include "app/Ipv4Field.h"
#include "app/Operator.h"
#include "app/PlainText.h"
#include "app/SlotTableAccess.h"
#include "livepage/CProgressBar.h"
#include "app/Texts.h"
#include "app/UiThread.h"
#include "app/Version.h"
#include "link/DeviceText.h"
#include "link/PollSchedule.h"
#include "link/Requests.h"
#include "livepage/CameraPanel.h"
#include "livepage/LiveTexts.h"
#include "livepage/PageMaintenance.h"
#include "livepage/ProcessCtrl.h"
#include "livepage/ProgressLine.h"
#include "fleet/FleetRows.h"
#include "records/RecordDownload.h"
#include "settings/PageSettings.h"

namespace tarvo {

// The function-local static is built on first use, and callers get a reference to that same
// object: onConnect() writes through it and the next page's constructor reads it.
LoginValues& loginValues() {
  static LoginValues values;  // UI thread only
  return values;
}

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A null buddy leaves the caption unattached. Callers pass null for readouts, which take the
// caption as their description instead, and for the address, which is a compound field.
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
  // Several callers pass an empty or provisional name and overwrite this description once the
  // translated caption label exists.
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

CTarvoMainClient::CTarvoMainClient(int slotIndex, DeviceSlot* slot, QWidget* parent)
    : QWidget(parent), slotIndex_(slotIndex), slot_(slot) {
  maintenance_ = std::make_unique<PageMaintenance>(*this, uploads());
  records_ = std::make_unique<RecordDownload>(*this);
  settings_ = std::make_unique<PageSettings>(*this);
  buildControls();
  // Engineer mode is decided once, from the login typed at the Connect that made this page.
  const LoginValues& login = loginValues();
  engineerMode_ = slotIndex_ >= 0 && isEngineerLogin(config(), login.lastUserName, login.lastPassword);
  updateShell_->setVisible(engineerMode_);
  loadLog_->setVisible(engineerMode_);
  systemTest_->setVisible(engineerMode_);
  startTimers();
  address_->setText(q(login.lastIpText));
  port_->setText(QString::number(login.lastPort));
  user_->clear();
  password_->clear();
  g_processCtrl.reset();
}

namespace {
// The number itself is never used. The counter only gives the release in handedToUiThread() and
// the acquire in the destructor a common atomic to synchronise on.
std::atomic<unsigned> g_pagesHandedOver{0};
}  // namespace

// Whatever the calling thread wrote before this becomes visible to a destructor whose load sees
// this increment or a later one. It has to stay a read-modify-write: increments by other threads
// then continue the release sequence, where a plain store would break it.
void CTarvoMainClient::handedToUiThread() { g_pagesHandedOver.fetch_add(1, std::memory_order_release); }

CTarvoMainClient::~CTarvoMainClient() {
  g_pagesHandedOver.load(std::memory_order_acquire);  // pairs with handedToUiThread()
  // Harmless for a page whose tab was already removed, since retire() returns on its second call.
  // For any other page it stops the timers before the members they lead to are destroyed.
  retire();
}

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
  for (int i = 0; i < 4; ++i) connect(address_->octet(i), &QLineEdit::returnPressed, this, &CTarvoMainClient::onConnect);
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

// Passes the height of the page, not of the scrolled content. The content's height depends on the
// arrangement chosen, so using it could make the layout flip back and forth.
void CTarvoMainClient::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  arrangeColumns(e->size().height());
}

// Adds up the height the stacked arrangement would need and compares it with the page. With parts
// of 420 and 380, a bottom row of 20, spacing 6 and margins of 9 above and below, the sum is 420 +
// 380 + 20 + 12 + 18 = 850: a page 850 high stacks the parts, one of 849 puts them side by side.
void CTarvoMainClient::arrangeColumns(int pageHeight) {
  const QLayout* rootLayout = scroll_->widget()->layout();
  QMargins m = rootLayout->contentsMargins();
  int bottom = leftColumn_->layout()->itemAt(leftColumn_->layout()->count() - 1)->sizeHint().height();
  int stacked = columnParts_[0]->sizeHint().height() + columnParts_[1]->sizeHint().height() + bottom +
                2 * columns_->spacing() + m.top() + m.bottom();
  QBoxLayout::Direction want = pageHeight >= stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  // Most resizes do not cross the limit, and leaving here spares them a new layout.
  if (columns_->direction() == want) return;
  columns_->setDirection(want);
  // Side by side, both parts are as wide as the wider one needs, so the pictures get the rest.
  int side = std::max(columnParts_[0]->minimumSizeHint().width(), columnParts_[1]->minimumSizeHint().width());
  for (QWidget* part : columnParts_) {
    part->setMinimumWidth(want == QBoxLayout::TopToBottom ? 0 : side);
    part->setMaximumWidth(want == QBoxLayout::TopToBottom ? COLUMN_MAX_WIDTH : side);
  }
  // The cap on the whole column must go when the parts stand side by side: two parts of 250 need
  // 500, more than COLUMN_MAX_WIDTH allows.
  leftColumn_->setMaximumWidth(want == QBoxLayout::TopToBottom ? COLUMN_MAX_WIDTH : QWIDGETSIZE_MAX);
}

void CTarvoMainClient::startTimers() {
  const Timings& t = pageTimings();
  for (size_t i = 0; i < kPollSchedule.size(); ++i) {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, i] {
      if (slotConnected()) sendPoll(kPollSchedule[i], *slot_);
    });
    timer->start(t.*kPollSchedule[i].period);
    timers_[i] = timer;
  }
}

void CTarvoMainClient::retire() {
  if (removed_) return;
  removed_ = true;
  for (QTimer* t : timers_)
    if (t) t->stop();
  closeProgressWindow(this);  // only a window this page's work opened
  forgetProgress(static_cast<const PageContext*>(this));
}

// Only the value 1 counts as connected; any other state, and the start page with its null slot,
// gives false.
bool CTarvoMainClient::slotConnected() const { return slot_ && slot_->connected.load() == 1; }

// removed_ is tested when the closure runs, not when it is queued, so an update overtaken by
// retire() is skipped. fn is captured by reference, and callers capture their own locals the same
// way, so this relies on runOnUi() having finished the call before it returns.
void CTarvoMainClient::onUi(const std::function<void()>& fn) {
  runOnUi([this, &fn] {
    if (!removed_) fn();
  });
}

const AppConfig& CTarvoMainClient::config() const { return appConfig(); }

ArchiveDevice CTarvoMainClient::archiveDevice() const {
  ArchiveDevice d;
  {
    std::lock_guard<std::mutex> lock(identityMutex_);
    d.firmware = firmwareBytes_;
  }
  if (slot_) d.address = slot_->ipText;
  // MAC and Device ID belong to the link, not to the page: the next bus at this address is another.
  if (std::shared_ptr<LinkIdentity> identity = linkIdentity(); identity && identity->known()) {
    LinkIdentity::Told told = identity->await();
    d.mac = told.mac;
    d.deviceId = told.deviceId;
  }
  return d;
}

std::shared_ptr<LinkIdentity> CTarvoMainClient::linkIdentity() const { return slot_ ? slot_->identity() : nullptr; }

MaintenanceSink& CTarvoMainClient::maintenance() { return *maintenance_; }
void CTarvoMainClient::watchUpload(uint64_t ticket) { maintenance_->watchUpload(ticket); }
CameraSink& CTarvoMainClient::camera() { return *camera_; }
RecordSink& CTarvoMainClient::records() { return *records_; }
SettingsSink& CTarvoMainClient::settings() { return *settings_; }

void CTarvoMainClient::showLinkStatus(LinkStatus s) {
  std::string text = s == LinkStatus::Connected ? connectedText() : connectingText();
  onUi([&] {
    status_->setText(q(text));
    if (s == LinkStatus::Connected) statusReason_->hide();
  });
}

void CTarvoMainClient::showLinkProblem(LinkProblem p) {
  onUi([&] {
    // The status text stays as it is; the reason and since when are in its tooltip.
    if (p == LinkProblem::None) {
      failing_ = false;
      status_->setToolTip(plainToolTip({}));
      statusReason_->clear();
      statusReason_->hide();
      return;
    }
    if (!failing_) failingSince_ = theOperator().now();
    failing_ = true;
    status_->setToolTip(plainToolTip(q(linkProblemText(p, failingSince_))));
    statusReason_->setText(q(linkReasonLine(p, failingSince_)));
    statusReason_->show();
  });
}

void CTarvoMainClient::showFirmware(const std::string& version) {
  {
    std::lock_guard<std::mutex> lock(identityMutex_);
    firmwareBytes_ = version;
  }
  std::string text = firmwareText(version);
  onUi([&] { firmware_->setText(q(text)); });
}

void CTarvoMainClient::showClock(const DeviceClock& c) {
  std::string text = clockText(c);
  std::optional<std::string> day = weekdayText(c.dayOfWeek);
  onUi([&] {
    clock_->setText(q(text));
    if (day) weekday_->setText(q(*day));
    noteTimeSet(c);
  });
}

void CTarvoMainClient::showDoors(const DoorStatus& d) {
  onUi([&] {
    for (int i = 0; i < 4; ++i) {
      QString title = q(doorTitle(i, d.open(i)));
      doorGroup_[i]->setTitle(title);
      doorGroup_[i]->setAccessibleName(title);  // a screen reader hears "CH1-on", as the screen shows
      getOn_[i]->setText(QString::number(d.getOn[i]));
      getOff_[i]->setText(QString::number(d.getOff[i]));
    }
  });
}

void CTarvoMainClient::showRecordCount(int32_t n) {
  onUi([&] { recordTotal_->setText(QString::number(n)); });
}

void CTarvoMainClient::showGps(const GpsFix& g) {
  GpsTexts t = gpsTexts(g);
  onUi([&] {
    lng_->setText(q(t.longitude));
    lat_->setText(q(t.latitude));
    speed_->setText(q(t.speed));
  });
}

void CTarvoMainClient::onConnectionEnded() {
  // camera_ is null until the end of buildControls(), hence the test.
  if (camera_) camera_->onConnectionEnded();
}

// Refuses a port that is empty, not a number or out of range before anything is stored: 0 and
// 65535 pass, 65536 does not. The address goes on as typed.
void CTarvoMainClient::onConnect() {
  QString shownAddress = address_->text();
  QString shownPort = port_->text();
  bool ok = false;
  int port = port_->text().trimmed().toInt(&ok);
  if (!ok || port < 0 || port > 65535) {
    theOperator().info(pickText("El puerto debe ser un numero de 0 a 65535.", "端口必须是 0 到 65535 之间的数字。",
                                "The port must be a number from 0 to 65535."),
                       Modality::System);
    return;
  }
  QString ipText = address_->text();
  LoginValues& login = loginValues();
  login.lastIpText = ipText.toStdString();
  login.lastPort = port;
  address_->setText(shownAddress);
  port_->setText(shownPort);
  login.lastUserName = user_->text().left(32).toStdString();
  login.lastPassword = password_->text().left(32).toStdString();
  // Must come after the values above are stored, because the page created for this connection
  // reads them in its constructor.
  emit connectRequested(ipText, port);
}

void CTarvoMainClient::showOwnDevice() {
  if (!slot_ || removed_) return;  // a removed page's slot may already serve another device
  address_->setText(q(slot_->ipText));
  port_->setText(QString::number(slot_->port));
}

// Only asks and emits; ending the connection is left to whoever receives the signal. The start
// page sends -1.
void CTarvoMainClient::onDisconnect() {
  if (!theOperator().question(pickText("Advertencia", "提示", "Warning"),
                              pickText("Seguro que quieres desconectar de la red?", "确定要断开网络连接吗?",
                                       "Sure you want to disconnect from the network?"),
                              Modality::System))
    return;
  emit disconnectRequested(slotIndex_);
}

void CTarvoMainClient::onSetTime() {
  if (!slotConnected()) return;
  if (setDeviceClock(*slot_, DeviceClock::fromLocalTime(theOperator().now())) != 1) return;
  // A clock reply already on its way may still read the old time: a few are looked at.
  timeRepliesToCheck_ = 3;
  showTimeNote(timeSettingText());
}

void CTarvoMainClient::noteTimeSet(const DeviceClock& c) {
  if (timeRepliesToCheck_ == 0) return;
  int64_t off = clockOffsetSeconds(c, 0, theOperator().now());
  bool set = off >= -TIME_SET_WITHIN_S && off <= TIME_SET_WITHIN_S;
  if (!set && --timeRepliesToCheck_ > 0) return;
  timeRepliesToCheck_ = 0;
  std::string shown = format("%d:%02d:%02d", c.hour, c.minute, c.second);
  showTimeNote(set ? timeSetText(shown) : timeNotTakenText(shown));
}

void CTarvoMainClient::showTimeNote(const std::string& text) {
  timeNote_->setText(q(text));
  timeNote_->setAccessibleName(timeNote_->text());
  timeNote_->show();
}

void CTarvoMainClient::onResetCounter() {
  if (slotConnected()) resetCounter(*slot_);
}

int CTarvoMainClient::recordFormat() const { return excel_->isChecked() ? 1 : 0; }

void CTarvoMainClient::onDownloadRecord() { records_->onDownloadPressed(recordFormat()); }

}  // namespace tarvo
