#include "settings/CParamSetting.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/Texts.h"
#include "counting/CCH1Parameter.h"
#include "counting/CCH2Parameter.h"
#include "settings/CDeviceParam.h"
#include "settings/CNetwork.h"
#include "settings/FormLayout.h"

namespace tarvo {

namespace {

// A page in a borderless scroll area, so a small screen can still reach every control.
QWidget* scrolled(QWidget* page) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(page);
  return area;
}

}  // namespace

CParamSetting::CParamSetting(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(qs(pickText("Confifuracion de parametros", "参数设置", "Parameter Setting")));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);

  // Created in tab order: the requests go out 13, 15, 15, 15.
  network_ = new CNetwork;
  device_ = new CDeviceParam;
  // Channel pages (counting/): each sends its own code 15 when created.
  ch1_ = new CCH1Parameter;
  ch2_ = new CCH2Parameter;
  tabs_->addTab(scrolled(network_), qs(pickText("Configuraciones de red", "网络参数设置", "Network Setting")));
  tabs_->addTab(scrolled(device_),
                qs(pickText("Configurar parametros del equipo", "设备参数设置", "Device Param Setting")));
  tabs_->addTab(scrolled(ch1_), qs(pickText("Configurando parametros CH1", "通道1检测参数设置", "CH1 Param Setting")));
  tabs_->addTab(scrolled(ch2_), qs(pickText("Configurando parametros CH2", "通道2检测参数设置", "CH2 Param Setting")));
  tabs_->setCurrentIndex(0);
  // Big enough for the longest page and the four tab titles (the Spanish ones are long), within the screen.
  QSize want(760, 620);
  for (QWidget* p : {static_cast<QWidget*>(network_), static_cast<QWidget*>(device_), static_cast<QWidget*>(ch1_),
                     static_cast<QWidget*>(ch2_)})
    want = want.expandedTo(p->sizeHint() + QSize(40, 60));
  want = want.expandedTo(QSize(tabs_->tabBar()->sizeHint().width() + 24, 0));
  if (QScreen* screen = QGuiApplication::primaryScreen())
    want = want.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
  resize(want);
}

void CParamSetting::fillNetwork(const NetworkParamRecord& record) { network_->fillFromReply(record); }

void CParamSetting::fillParamRecord(const ParamRecord& record) {
  g_paramRecord.replace(record);
  ch1_->fillFromParamRecord(record);
  ch2_->fillFromParamRecord(record);
  device_->fillFromParamRecord(record);
}

}  // namespace tarvo
