#pragma once
// The parameter settings window of one live page: network, device and the two channel pages.

#include "app/ui/TopWindow.h"
#include "settings/NetworkParamRecord.h"
#include "settings/ParamRecord.h"

class QTabWidget;

namespace tarvo {

class CNetwork;
class CDeviceParam;
class ParamRecordPage;

class CParamSetting : public TopWindow {
  Q_OBJECT
 public:
  // Creates the four pages in tab order; each sends its own request when the current slot is connected.
  explicit CParamSetting(QWidget* parent = nullptr);

  // Reply 13 (UI thread).
  void fillNetwork(const NetworkParamRecord& record);
  // Reply 15 (UI thread): stores the record, then channel 1, channel 2 and the device page take their parts.
  void fillParamRecord(const ParamRecord& record);

  QTabWidget* tabs() const { return tabs_; }
  CNetwork* network() const { return network_; }
  CDeviceParam* deviceParam() const { return device_; }
  ParamRecordPage* channelPage(int channel) const { return channel == 2 ? ch2_ : ch1_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // The window as tall as the page shown needs, within the screen.
  void fitToPage();

  QTabWidget* tabs_;
  CNetwork* network_;
  CDeviceParam* device_;
  ParamRecordPage* ch1_;
  ParamRecordPage* ch2_;
};

}  // namespace tarvo
