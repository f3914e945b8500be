#pragma once
// The settings and test windows of one live page, and the settings replies that reach them.
#include <QObject>
#include <memory>

#include "livepage/PageContext.h"
#include "link/SettingsSink.h"

namespace tarvo {

class CParamSetting;
class CTest;

class PageSettings : public QObject, public SettingsSink {
  Q_OBJECT
 public:
  explicit PageSettings(PageContext& page);
  ~PageSettings() override;
  // "Parameter Set": sets currentSlotIndex, creates the settings window on first use, shows it.
  void showParamSetting();
  // "SYSTEM TEST": the same for the test window.
  void showSystemTest();

  CParamSetting* paramSetting() const { return paramSetting_.get(); }  // null until first opened
  CTest* systemTest() const { return test_.get(); }

  // SettingsSink, called on the receive thread; each hands its work to the UI thread and waits.
  void onNetworkParamsWritten(ByteView payload) override;
  void onNetworkParams(ByteView payload) override;
  void onParamsWritten(ByteView payload) override;
  void onParamRecord(ByteView payload) override;

 private:
  PageContext& page_;
  // Created and destroyed on the UI thread; the receive thread only reaches them through onUi.
  std::unique_ptr<CParamSetting> paramSetting_;
  std::unique_ptr<CTest> test_;
};

}  // namespace tarvo
