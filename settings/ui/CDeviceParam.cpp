/*
 * Shows the device part of the parameter record and sends the operator's changes. Incoming,
 * fillFromParamRecord decodes a record into stored_ and refresh(0) puts it in the controls.
 * Outgoing, onSet has refresh(1) take the controls into stored_, encodes that into the shared
 * record and sends the whole record. Get only asks; its answer comes back later as a fill. Lists
 * are stored by position, so the order of their entries is part of the record's meaning.
 */
#include "settings/ui/CDeviceParam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/AccessKeys.h"
#include "app/ui/Operator.h"
#include "app/Texts.h"
#include "link/DeviceText.h"
#include "link/Requests.h"
#include "app/ui/CurrentSlot.h"
#include "app/ui/FormLayout.h"

namespace tarvo {

namespace {

// The position of an entry is the value stored in the record, so entries may be reworded but not
// reordered.
QComboBox* list(const QStringList& entries) {
  auto* c = new QComboBox;
  c->addItems(entries);
  return c;
}

// The default speed position 3 is "19200". A new speed must go at the end, or records already on
// devices would show a different one.
QStringList speeds() { return {"4800", "9600", "14400", "19200", "38400", "57600", "115200"}; }

// Position equals hour, "0:00" at 0 to "23:00" at 23, and the last entry lands on 24, the record's
// value for none.
QStringList clearTimes() {
  QStringList l;
  for (int h = 0; h < 24; ++h) l << QString("%1:00").arg(h);
  l << qs(pickText("Ninguno", "无", "None"));
  return l;
}

// Position 0 is the switching model and 1 the level model; setOpenLevelEntries depends on this
// order.
QStringList ioModes() {
  return {qs(pickText("La cantidad de cambio de modelo", "开关量模式", "Switching Value Model")),
          qs(pickText("Nivel de modelo", "电平模式", "Level Model"))};
}

// `input` counts from 0. Position 1 differs by input: "Gate Control And Clear" on IO1, "Reserve1"
// on the others. Each list has five entries with "None" at 4.
QStringList ioFunctions(int input) {
  QString gate = qs(pickText("Control de puerta", "开关门控制", "Gate Control"));
  QString none = qs(pickText("Ninguno", "无", "None"));
  if (input == 0)
    return {gate, qs(pickText("Control de puerta y limpiar", "开关门控制及清零", "Gate Control And Clear")),
            qs(pickText("Reserva1", "预留1", "Reserve1")), qs(pickText("Rseserva2", "预留2", "Reserve2")), none};
  QString reserve1 =
      input == 3 ? qs(pickText("Rseserva1", "预留1", "Reserve1")) : qs(pickText("Reserva1", "预留1", "Reserve1"));
  return {gate, reserve1, qs(pickText("Rseserva2", "预留2", "Reserve2")),
          qs(pickText("Rseserva3", "预留3", "Reserve3")), none};
}

// The defaults, external 3 and internal 0, are "485" and "None". Both lists use these same
// entries, which is why checkDataChannels can compare bare positions.
QStringList dataChannels() { return {"None", "232-1", "232-2", "485", "network"}; }

QString fromDevice(const std::string& s) { return qs(deviceToUtf8(s)); }
// Gives UTF-8, the form takeDeviceText expects for the text shown.
std::string shown(const QLineEdit* e) { return e->text().toStdString(); }
// The label and the message for a refused text take their caption from the same function, so they
// agree.
QString caption(DeviceField f) { return qs(deviceFieldCaption(f)); }

// A value outside the list leaves it with no selection.
void select(QComboBox* c, int position) { c->setCurrentIndex(position >= 0 && position < c->count() ? position : -1); }

}  // namespace

// Builds the groups, lays them out, asks for the record and shows the defaults meanwhile. Every
// control must exist before the closing refresh(0), which writes to all of them.
CDeviceParam::CDeviceParam(QWidget* parent) : ParamRecordPage(parent) {
  auto* page = new QGridLayout(this);

  auto* serial = new QGroupBox(qs(pickText("Configurar puerto serial ", "串口设置", "Serial Port Setting")));
  auto* sg = new QGridLayout(serial);
  rs232_ = addLabelled(sg, 0, 0, "RS232:", list(speeds()));
  rs485_ = addLabelled(sg, 1, 0, "RS485:", list(speeds()));

  auto* clear = new QGroupBox(qs(pickText("Borrar conteo OPT", "清零设置", "Clear Counter OPT")));
  auto* cg = new QGridLayout(clear);
  clearTime_ = addLabelled(cg, 0, 0, qs(pickText("Limpiar Tiem:", "清零时间:", "ClearTime:")), list(clearTimes()));

  auto* overman = new QGroupBox(qs(pickText("Exceso de pasajeros", "超员设置", "Overman Set")));
  auto* og = new QGridLayout(overman);
  alarmNumber_ = addLabelled(og, 0, 0, qs(pickText("Num Alar:", "超员人数:", "Alarm Num:")), new QLineEdit);

  auto* time = new QGroupBox(qs(pickText("Pará de tiempo", "时间参数", "Time Param")));
  auto* tg = new QGridLayout(time);
  syncTime_ = addLabelled(tg, 0, 0, qs(pickText("Sin de tiempo:", "时间同步:", "SYNC Time:")), new QLineEdit);
  tg->addWidget(plainLabel("M"), 0, 2);
  powerDelay_ = addLabelled(tg, 1, 0, qs(pickText("Cierre ret:", "关机延迟:", "Power Delay:")), new QLineEdit);
  tg->addWidget(plainLabel("M"), 1, 2);
  utcOffset_ = addLabelled(tg, 2, 0, "UTC:", new QLineEdit);
  tg->addWidget(plainLabel("H"), 2, 2);

  auto* io = new QGroupBox(qs(pickText("Configurar entrada IO", "IO输入设置", "IO Input Set")));
  auto* ig = new QGridLayout(io);
  for (int n = 0; n < 4; ++n) {
    QString caption = QString("IO%1:").arg(n + 1);
    auto* label = plainLabel(caption);
    ioMode_[n] = list(ioModes());
    ioFunction_[n] = list(ioFunctions(n));
    // Left empty because the entries depend on the input's mode; refresh(0) fills it through
    // setOpenLevelEntries.
    ioOpenLevel_[n] = new QComboBox;
    label->setBuddy(ioMode_[n]);
    // One visible label serves three lists, so each gets an accessible name of its own, such as
    // "IO1: mode".
    ioMode_[n]->setAccessibleName(caption + " " + qs(pickText("modo", "模式", "mode")));
    ioFunction_[n]->setAccessibleName(caption + " " + qs(pickText("función", "功能", "function")));
    ioOpenLevel_[n]->setAccessibleName(caption + " " + qs(pickText("nivel de apertura", "开门电平", "open level")));
    // Only IO1 and IO2 may change their function and open level; the rest show what the device reports.
    ioMode_[n]->setEnabled(false);
    // Disabling only stops the operator: form() still reads these lists, so a Set writes their
    // positions back.
    ioFunction_[n]->setEnabled(n < 2);
    ioOpenLevel_[n]->setEnabled(n < 2);
    ig->addWidget(label, n, 0);
    ig->addWidget(ioMode_[n], n, 1);
    ig->addWidget(ioFunction_[n], n, 2);
    ig->addWidget(ioOpenLevel_[n], n, 3);
  }

  auto* comm = new QGroupBox(qs(pickText("Configuración de las comm de datos", "数据通信配置", "Data comm configure")));
  auto* mg = new QGridLayout(comm);
  deviceAddress_ =
      addLabelled(mg, 0, 0, qs(pickText("Dispositivo Addr:", "设备地址编号:", "Device Addr:")), new QLineEdit);
  external_ = addLabelled(mg, 1, 0, qs(pickText("External:", "记录外传:", "External:")), list(dataChannels()));
  internal_ = addLabelled(mg, 2, 0, qs(pickText("Internal:", "多门组合:", "Internal:")), list(dataChannels()));

  auto* keys = new QGroupBox(qs(pickText("Funciones de tecla", "功能配置", "Function Key")));
  auto* kg = new QGridLayout(keys);
  auto check = [](const char* es, const char* zh, const char* en) {
    auto* c = new QCheckBox(qs(pickText(es, zh, en)));
    c->setAccessibleName(c->text());
    return c;
  };
  recordResend_ = check("Registro retran", "记录重传", "Record resend");
  serialResponse_ = check("Serial Response", "串口接收控制命令", "Serial Response");
  shutdownReset_ = check("Cierre de cero", "关机清零", "Shutdown reset");
  kg->addWidget(recordResend_, 0, 0, 1, 2);
  kg->addWidget(serialResponse_, 1, 0, 1, 2);
  kg->addWidget(shutdownReset_, 2, 0, 1, 2);
  combinationSize_ = addLabelled(kg, 3, 0, qs(pickText("Emp Tamaño:", "拼接大小:", "Conb Size:")), new QLineEdit);

  auto* g3 = new QGroupBox(qs(pickText("Configuración GPRS/3G", "GPRS/3G设置", "GPRS/3G Settings")));
  auto* gg = new QGridLayout(g3);
  g3Enabled_ = check("3G", "启用3G", "3G");
  gg->addWidget(g3Enabled_, 0, 0, 1, 2);
  apn_ = addLabelled(gg, 1, 0, caption(DeviceField::Apn), new QLineEdit);
  g3User_ = addLabelled(gg, 2, 0, caption(DeviceField::G3User), new QLineEdit);
  g3Password_ = addLabelled(gg, 3, 0, caption(DeviceField::G3Password), new QLineEdit);
  // Only the display is masked; text() still returns the real characters, which form() needs.
  g3Password_->setEchoMode(QLineEdit::Password);

  auto* wifi = new QGroupBox(qs(pickText("Configuración WIFI", "WIFI设置", "WIFI Settings")));
  auto* wg = new QGridLayout(wifi);
  wifiEnabled_ = check("WIFI", "启用WIFI", "WIFI");
  wg->addWidget(wifiEnabled_, 0, 0, 1, 2);
  wifiHotspot_ = addLabelled(wg, 1, 0, caption(DeviceField::WifiHotspot), new QLineEdit);
  wifiPassword_ = addLabelled(wg, 2, 0, caption(DeviceField::WifiPassword), new QLineEdit);
  wifiPassword_->setEchoMode(QLineEdit::Password);

  page->addWidget(serial, 0, 0);
  page->addWidget(clear, 1, 0);
  page->addWidget(overman, 2, 0);
  // Spans three rows, next to the serial, clear and overman groups stacked on its left.
  page->addWidget(time, 0, 1, 3, 1);
  page->addWidget(io, 3, 0, 1, 2);
  page->addWidget(comm, 4, 0);
  page->addWidget(keys, 4, 1);
  page->addWidget(g3, 5, 0);
  page->addWidget(wifi, 5, 1);

  auto* buttons = new QHBoxLayout;
  auto* set = new QPushButton(qs(pickText("Config Pa de equipo", "保存更改参数", "Set Device Param")));
  auto* get = new QPushButton(qs(pickText("Obterner Pa equipo", "获取设备参数", "Get Device Param")));
  set->setAccessibleName(set->text());
  get->setAccessibleName(get->text());
  setEnglishCaption(set, "Set Device Param");
  setEnglishCaption(get, "Get Device Param");
  buttons->addStretch();
  buttons->addWidget(set);
  buttons->addWidget(get);
  page->addLayout(buttons, 6, 0, 1, 2);
  // The empty row 7 takes up spare height, so the groups stay together at the top.
  page->setRowStretch(7, 1);
  connect(set, &QPushButton::clicked, this, &CDeviceParam::onSet);
  connect(get, &QPushButton::clicked, this, &CDeviceParam::onGet);

  stored_.alarmNumber = 0;
  // Until the answer comes, the page shows the defaults of DeviceParams: 19200 for both speeds, no
  // clear time, and 60 for both sync time and power delay.
  onGet();
  refresh(0);
}

// Does nothing when the current slot has no sender. The answer replaces whatever the operator has
// typed since.
void CDeviceParam::onGet() {
  if (PacketSender* s = currentSlotSender()) requestParams(*s);
}

// Clearing drops the selection and adding entries selects the first, so the caller has to select
// the wanted position afterwards. Any mode but 0, -1 included, gets the level wording.
void CDeviceParam::setOpenLevelEntries(int n, int mode) {
  ioOpenLevel_[n]->clear();
  if (mode == 0)
    ioOpenLevel_[n]->addItems({qs(pickText("Encendido - abierto", "闭合为开门", "On - Open")),
                               qs(pickText("Apagado - abierto", "断开为开门", "Off - Open"))});
  else
    ioOpenLevel_[n]->addItems({qs(pickText("Alto nivel - abierto", "高电平为开门", "High level - Open")),
                               qs(pickText("Bajo nivel - abierto", "低电平为开门", "Low level - Open"))});
}

// Only collects: numbers stay as typed and a list without a selection gives -1. Limits are checked
// in takeDeviceForm.
DeviceForm CDeviceParam::form() const {
  DeviceForm f;
  f.rs232 = rs232_->currentIndex();
  f.rs485 = rs485_->currentIndex();
  f.clearTime = clearTime_->currentIndex();
  f.external = external_->currentIndex();
  f.internal = internal_->currentIndex();
  for (int n = 0; n < 4; ++n) {
    f.ioMode[n] = ioMode_[n]->currentIndex();
    f.ioFunction[n] = ioFunction_[n]->currentIndex();
    f.ioOpenLevel[n] = ioOpenLevel_[n]->currentIndex();
  }
  f.alarmNumber = alarmNumber_->text().toStdString();
  f.syncTime = syncTime_->text().toStdString();
  f.powerDelay = powerDelay_->text().toStdString();
  f.utcOffset = utcOffset_->text().toStdString();
  f.deviceAddress = deviceAddress_->text().toStdString();
  f.combinationSize = combinationSize_->text().toStdString();
  f.recordResend = recordResend_->isChecked();
  f.serialResponse = serialResponse_->isChecked();
  f.shutdownReset = shutdownReset_->isChecked();
  f.g3Enabled = g3Enabled_->isChecked();
  f.wifiEnabled = wifiEnabled_->isChecked();
  f.apn = shown(apn_);
  f.g3User = shown(g3User_);
  f.g3Password = shown(g3Password_);
  f.wifiHotspot = shown(wifiHotspot_);
  f.wifiPassword = shown(wifiPassword_);
  return f;
}

// Finds the control to focus after a failed check. Data channels involve two lists and go to the
// external one; None gives null, so callers must test the result.
QWidget* CDeviceParam::fieldWidget(DeviceField f) const {
  switch (f) {
    case DeviceField::DataChannels:
      return external_;
    case DeviceField::AlarmNumber:
      return alarmNumber_;
    case DeviceField::SyncTime:
      return syncTime_;
    case DeviceField::PowerDelay:
      return powerDelay_;
    case DeviceField::UtcOffset:
      return utcOffset_;
    case DeviceField::DeviceAddress:
      return deviceAddress_;
    case DeviceField::CombinationSize:
      return combinationSize_;
    case DeviceField::Apn:
      return apn_;
    case DeviceField::G3User:
      return g3User_;
    case DeviceField::G3Password:
      return g3Password_;
    case DeviceField::WifiHotspot:
      return wifiHotspot_;
    case DeviceField::WifiPassword:
      return wifiPassword_;
    case DeviceField::None:
      break;
  }
  return nullptr;
}

// The argument sets the direction: 0 copies stored_ to the controls, 1 takes the controls into
// stored_, and anything else does nothing and returns true. False means a value was refused.
bool CDeviceParam::refresh(int argument) {
  if (argument == 0) {
    const DeviceParams& d = stored_;
    // A position outside the list, say 9 among seven speeds, selects nothing, and form() then
    // reads it as -1.
    select(rs232_, d.rs232Speed);
    select(rs485_, d.rs485Speed);
    select(clearTime_, d.clearTime);
    alarmNumber_->setText(QString::number(d.alarmNumber));
    syncTime_->setText(QString::number(d.syncTime));
    powerDelay_->setText(QString::number(d.powerDelay));
    utcOffset_->setText(QString::number(d.utcOffset));
    for (int n = 0; n < 4; ++n) {
      select(ioMode_[n], d.io[n].mode);
      select(ioFunction_[n], d.io[n].function);
      // Has to come before the open level is selected, since it rebuilds that list. It uses the
      // stored mode, not the list's selection, which is -1 for a mode outside the list.
      setOpenLevelEntries(n, d.io[n].mode);
      select(ioOpenLevel_[n], d.io[n].openLevel);
    }
    deviceAddress_->setText(QString::number(d.deviceAddress));
    select(external_, d.externalChannel);
    select(internal_, d.internalChannel);
    // Any nonzero value shows as ticked; taking the form back stores 1 for it.
    recordResend_->setChecked(d.recordResend != 0);
    serialResponse_->setChecked(d.serialResponse != 0);
    shutdownReset_->setChecked(d.shutdownReset != 0);
    combinationSize_->setText(QString::number(d.combinationSize));
    g3Enabled_->setChecked(d.g3Enabled != 0);
    // takeDeviceText compares the shown text with these same bytes decoded. Trimming or altering
    // it here would make an untouched field count as edited and be encoded anew.
    apn_->setText(fromDevice(d.apn));
    g3User_->setText(fromDevice(d.g3User));
    g3Password_->setText(fromDevice(d.g3Password));
    wifiEnabled_->setChecked(d.wifiEnabled != 0);
    wifiHotspot_->setText(fromDevice(d.wifiHotspot));
    wifiPassword_->setText(fromDevice(d.wifiPassword));
    return true;
  }
  if (argument != 1) return true;
  // On failure stored_ keeps its old values while the controls keep what was typed, so the
  // operator can correct it.
  DeviceCheck c = takeDeviceForm(form(), stored_);
  if (!c.ok()) {
    theOperator().info(c.message, Modality::Window);
    if (QWidget* w = fieldWidget(c.field)) w->setFocus();
    return false;
  }
  return true;
}

void CDeviceParam::onSet() {
  // Tested here because takeDeviceForm does not compare the two lists. Both on "485" (3 and 3)
  // stops the Set before stored_ changes.
  if (auto m = checkDataChannels(external_->currentIndex(), internal_->currentIndex()); !m.empty())
    return theOperator().info(m, Modality::Window);
  if (!refresh(1)) return;
  // Written under the record's lock, and sent as the copy taken under it.
  ParamRecord record = g_paramRecord.update([this](ParamRecord& r) { stored_.encodeInto(r); });
  // The whole record goes out, 716 bytes, with the channel parts as they stood in g_paramRecord.
  if (PacketSender* s = currentSlotSender()) setParams(*s, record.toBytes());
}

// Replaces stored_ and every control, so edits not yet set are lost. The shared record is not
// touched here; CParamSetting replaces it before calling this.
void CDeviceParam::fillFromParamRecord(const ParamRecord& record) {
  stored_ = DeviceParams::decode(record);
  refresh(0);
}

}  // namespace tarvo
