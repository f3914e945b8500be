#include "settings/ui/CNetwork.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/AccessKeys.h"
#include "app/ui/Ipv4Field.h"
#include "app/ui/Operator.h"
#include "app/Texts.h"
#include "link/DeviceText.h"
#include "link/Requests.h"
#include "app/ui/CurrentSlot.h"
#include "app/ui/FormLayout.h"

namespace tarvo {

namespace {

QString fromDevice(const std::string& s) { return qs(deviceToUtf8(s)); }
std::string shown(const QLineEdit* e) { return e->text().toStdString(); }

}  // namespace

CNetwork::CNetwork(QWidget* parent) : QWidget(parent) {
  auto* page = new QVBoxLayout(this);

  auto* device = new QGroupBox(qs(pickText("Configurar equipo en la red", "设备网络设置", "Device Network Set")));
  auto* dg = new QGridLayout(device);
  ip_ = addLabelled(dg, 0, 0, "IP:", new Ipv4Field);
  mask_ = addLabelled(dg, 1, 0, qs(pickText("Mascara de subred:", "子网掩码:", "SubNet Mask:")), new Ipv4Field);
  gateway_ = addLabelled(dg, 2, 0, qs(pickText("Puerta de enlace:", "网关:", "Gateway:")), new Ipv4Field);
  port_ = addLabelled(dg, 3, 0, qs(pickText("Puerto:", "端口:", "Port:")), new QLineEdit);
  name_ = addLabelled(dg, 4, 0, qs(networkFieldCaption(NetworkField::DeviceName)), new QLineEdit);
  mac_ = addLabelled(dg, 5, 0, qs(pickText("MAC:", "物理地址:", "MAC:")), new QLineEdit);
  mac_->setReadOnly(true);
  page->addWidget(device);

  auto* server = new QGroupBox(qs(pickText("Configurar red de equipo", "中心服务器网络设置", "Server Network Set")));
  auto* sg = new QGridLayout(server);
  serverIp_ = addLabelled(sg, 0, 0, qs(pickText("IP de servidor:", "中心服务器IP:", "Server IP:")), new Ipv4Field);
  deviceId_ = addLabelled(sg, 1, 0, qs(networkFieldCaption(NetworkField::DeviceId)), new QLineEdit);
  serverPort_ =
      addLabelled(sg, 2, 0, qs(pickText("Puerto de servidor:", "中心服务器端口:", "Server Port:")), new QLineEdit);
  dns_ = addLabelled(sg, 3, 0, qs(networkFieldCaption(NetworkField::Dns)), new QLineEdit);
  ntp_ = addLabelled(sg, 4, 0, qs(networkFieldCaption(NetworkField::NtpServer)), new QLineEdit);
  page->addWidget(server);

  auto* buttons = new QHBoxLayout;
  auto* set = new QPushButton(qs(pickText("Configurar parametros", "保存更改参数", "Set Network Param")));
  auto* read = new QPushButton(qs(pickText("Obtención parametros", "获取网络参数", "Read Network Param")));
  set->setAccessibleName(set->text());
  read->setAccessibleName(read->text());
  setEnglishCaption(set, "Set Network Param");
  setEnglishCaption(read, "Read Network Param");
  buttons->addStretch();
  buttons->addWidget(set);
  buttons->addWidget(read);
  page->addLayout(buttons);
  page->addStretch();
  connect(set, &QPushButton::clicked, this, &CNetwork::onSet);
  connect(read, &QPushButton::clicked, this, &CNetwork::onRead);

  if (PacketSender* s = currentSlotSender()) requestNetworkParams(*s);
  refresh(0);
}

void CNetwork::onRead() {
  if (PacketSender* s = currentSlotSender()) requestNetworkParams(*s);
}

NetworkForm CNetwork::form() const {
  NetworkForm f;
  f.deviceIp = ip_->address();
  f.mask = mask_->address();
  f.gateway = gateway_->address();
  f.serverIp = serverIp_->address();
  f.port = port_->text().toStdString();
  f.serverPort = serverPort_->text().toStdString();
  f.deviceName = shown(name_);
  f.deviceId = shown(deviceId_);
  f.dns = shown(dns_);
  f.ntpServer = shown(ntp_);
  return f;
}

QWidget* CNetwork::fieldWidget(NetworkField f) const {
  switch (f) {
    case NetworkField::Port:
      return port_;
    case NetworkField::DeviceName:
      return name_;
    case NetworkField::DeviceId:
      return deviceId_;
    case NetworkField::ServerPort:
      return serverPort_;
    case NetworkField::Dns:
      return dns_;
    case NetworkField::NtpServer:
      return ntp_;
    case NetworkField::DeviceIp:
      return ip_;
    case NetworkField::Mask:
      return mask_;
    case NetworkField::Gateway:
      return gateway_;
    case NetworkField::None:
      break;
  }
  return nullptr;
}

bool CNetwork::refresh(int argument) {
  if (argument == 0) {
    port_->setText(QString::number(stored_.port));
    name_->setText(fromDevice(stored_.deviceName));
    mac_->setText(qs(macText_));
    deviceId_->setText(fromDevice(stored_.deviceId));
    serverPort_->setText(QString::number(stored_.serverPort));
    dns_->setText(fromDevice(stored_.dns));
    ntp_->setText(fromDevice(stored_.ntpServer));
    return true;
  }
  if (argument != 1) return true;
  NetworkParamRecord taken = stored_;
  NetworkCheck c = checkNetworkSet(form(), taken);
  if (!c.ok() && c.fieldValidation) {
    theOperator().info(c.message, Modality::Window);
    if (QWidget* w = fieldWidget(c.field)) w->setFocus();
    return false;
  }
  stored_.port = taken.port;
  stored_.serverPort = taken.serverPort;
  stored_.deviceName = taken.deviceName;
  stored_.deviceId = taken.deviceId;
  stored_.dns = taken.dns;
  stored_.ntpServer = taken.ntpServer;
  return true;
}

void CNetwork::onSet() {
  if (!refresh(1)) return;
  NetworkParamRecord record = stored_;
  NetworkCheck c = checkNetworkSet(form(), record);
  if (!c.ok()) {
    theOperator().info(c.message, Modality::System);
    return;
  }
  if (PacketSender* s = currentSlotSender()) setNetworkParams(*s, record.encode());
}

void CNetwork::fillFromReply(const NetworkParamRecord& r) {
  ip_->setAddress(r.deviceIp);
  mask_->setAddress(r.mask);
  gateway_->setAddress(r.gateway);
  serverIp_->setAddress(r.serverIp);
  stored_ = r;
  macText_ = r.macText();
  refresh(0);
}

}  // namespace tarvo
