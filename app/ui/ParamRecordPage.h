#pragma once
// A page of the settings window that shows part of the ParamRecord: the device
// page and the two channel pages. Reply 15 reaches them through this.
#include <QWidget>

#include "settings/ParamRecord.h"

namespace tarvo {

class ParamRecordPage : public QWidget {
 public:
  using QWidget::QWidget;
  // On the UI thread, with the reply already stored in g_paramRecord: take this page's part.
  virtual void fillFromParamRecord(const ParamRecord& record) = 0;
  // 0 shows the stored values in the controls; 1 takes the controls' values, false when a check failed.
  virtual bool refresh(int argument) = 0;
};

}  // namespace tarvo
