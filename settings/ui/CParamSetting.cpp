#include "settings/ui/CParamSetting.h"

#include <QGuiApplication>
#include <QShowEvent>
#include <algorithm>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ui/AccessKeys.h"
#include "app/Texts.h"
#include "counting/ui/CCH1Parameter.h"
#include "counting/ui/CCH2Parameter.h"
#include "settings/ui/CDeviceParam.h"
#include "settings/ui/CNetwork.h"
#include "app/ui/FormLayout.h"

namespace tarvo {

namespace {

// A page in a borderless scroll area, so a small screen can still reach every control. Its size
// hint is its page's (QScrollArea's own stops at 36 x 24 lines), so the window can fit the page.
class PageArea : public QScrollArea {
 public:
  explicit PageArea(QWidget* page) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(page);
  }
  QSize sizeHint() const override { return widget()->sizeHint(); }
};

}  // namespace

CParamSetting::CParamSetting(QWidget* parent) : TopWindow(parent) {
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
  tabs_->addTab(new PageArea(network_), qs(pickText("Configuraciones de red", "网络参数设置", "Network Setting")));
  tabs_->addTab(new PageArea(device_),
                qs(pickText("Configurar parametros del equipo", "设备参数设置", "Device Param Setting")));
  tabs_->addTab(new PageArea(ch1_),
                qs(pickText("Configurando parametros CH1", "通道1检测参数设置", "CH1 Param Setting")));
  tabs_->addTab(new PageArea(ch2_),
                qs(pickText("Configurando parametros CH2", "通道2检测参数设置", "CH2 Param Setting")));
  tabs_->setCurrentIndex(0);
  assignAccessKeys(this);  // the pages' buttons, no letter twice in the window
  // As wide as the widest page and the four tab titles (the Spanish ones are long); as tall as
  // the page shown, within the screen (see fitToPage).
  int width = tabs_->tabBar()->sizeHint().width() + 24;
  for (int i = 0; i < tabs_->count(); ++i) width = std::max(width, tabs_->widget(i)->sizeHint().width() + 40);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    width = std::min(width, screen->availableGeometry().width() - 40);
  resize(width, height());
  connect(tabs_, &QTabWidget::currentChanged, this, &CParamSetting::fitToPage);
}

void CParamSetting::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  fitToPage();
}

void CParamSetting::fitToPage() {
  auto* area = qobject_cast<QScrollArea*>(tabs_->currentWidget());
  if (!area) return;
  layout()->activate();
  int frame = height() - area->height();  // margins, tab bar and the tab widget's frame
  int want = area->widget()->sizeHint().height() + frame;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    want = std::min(want, screen->availableGeometry().height() - 80);
  if (want != height()) resize(width(), want);
}

void CParamSetting::fillNetwork(const NetworkParamRecord& record) { network_->fillFromReply(record); }

void CParamSetting::fillParamRecord(const ParamRecord& record) {
  g_paramRecord.replace(record);
  ch1_->fillFromParamRecord(record);
  ch2_->fillFromParamRecord(record);
  device_->fillFromParamRecord(record);
}

}  // namespace tarvo
