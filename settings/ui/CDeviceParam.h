#pragma once
// The device-parameter page: the device part of the ParamRecord (codes 14, 15).
#include "app/ui/ParamRecordPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tarvo {

class CDeviceParam : public ParamRecordPage {
  Q_OBJECT
 public:
  // Creation fills the lists, selects the start values, runs Get and shows the stored values.
  explicit CDeviceParam(QWidget* parent = nullptr);

  void onGet();  // "Get Device Param"
  void onSet();  // "Set Device Param"
  void fillFromParamRecord(const ParamRecord& record) override;
  bool refresh(int argument) override;
  const DeviceParams& stored() const { return stored_; }

 private:
  DeviceForm form() const;
  QWidget* fieldWidget(DeviceField f) const;
  // The open-level entries follow the input's mode: switch texts for 0, level texts otherwise.
  void setOpenLevelEntries(int input, int mode);

  DeviceParams stored_;
  QComboBox* rs232_;
  QComboBox* rs485_;
  QComboBox* clearTime_;
  QLineEdit* alarmNumber_;
  QLineEdit* syncTime_;
  QLineEdit* powerDelay_;
  QLineEdit* utcOffset_;
  QComboBox* ioMode_[4];
  QComboBox* ioFunction_[4];
  QComboBox* ioOpenLevel_[4];
  QLineEdit* deviceAddress_;
  QComboBox* external_;
  QComboBox* internal_;
  QCheckBox* recordResend_;
  QCheckBox* serialResponse_;
  QCheckBox* shutdownReset_;
  QLineEdit* combinationSize_;
  QCheckBox* g3Enabled_;
  QLineEdit* apn_;
  QLineEdit* g3User_;
  QLineEdit* g3Password_;
  QCheckBox* wifiEnabled_;
  QLineEdit* wifiHotspot_;
  QLineEdit* wifiPassword_;
};

}  // namespace tarvo
