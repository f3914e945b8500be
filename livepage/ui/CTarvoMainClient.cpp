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

LoginValues& loginValues() {
  static LoginValues values;  // UI thread only
  return values;
}

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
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
  address_->setText(q(login.lastIpText));
  port_->setText(QString::number(login.lastPort));
  user_->clear();
  password_->clear();
  g_processCtrl.reset();
}

namespace {
std::atomic<unsigned> g_pagesHandedOver{0};
}  // namespace

void CTarvoMainClient::handedToUiThread() { g_pagesHandedOver.fetch_add(1, std::memory_order_release); }

CTarvoMainClient::~CTarvoMainClient() {
  g_pagesHandedOver.load(std::memory_order_acquire);  // pairs with handedToUiThread()
  retire();
}

void CTarvoMainClient::retire() {
  if (removed_) return;
  removed_ = true;
  closeProgressWindow(this);  // only a window this page's work opened
  forgetProgress(static_cast<const PageContext*>(this));
}

bool CTarvoMainClient::slotConnected() const { return slot_ && slot_->connected.load() == 1; }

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
  if (camera_) camera_->onConnectionEnded();
}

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
  emit connectRequested(ipText, port);
}

void CTarvoMainClient::showOwnDevice() {
  if (!slot_ || removed_) return;  // a removed page's slot may already serve another device
  address_->setText(q(slot_->ipText));
  port_->setText(QString::number(slot_->port));
}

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
