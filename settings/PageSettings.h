#pragma once
// The settings and test windows of one live page, and the settings replies that reach them.
#include <QObject>

#include "livepage/PageContext.h"
#include "settings/SettingsSink.h"

namespace tarvo {

class PageSettings : public QObject, public SettingsSink {
  Q_OBJECT
 public:
  explicit PageSettings(PageContext& page);
  // "Parameter Set": sets currentSlotIndex, creates the settings window on first use, shows it.
  void showParamSetting();
  // "SYSTEM TEST": the same for the test window.
  void showSystemTest();

 private:
  PageContext& page_;
};

}  // namespace tarvo
