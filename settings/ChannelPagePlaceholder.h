#pragma once
// Stands in the channel tabs until the detection-parameter pages take their place.
// Like them it asks for the ParamRecord when created; the record's channel parts
// pass through g_paramRecord untouched.
#include "settings/ParamRecordPage.h"

namespace tarvo {

class ChannelPagePlaceholder : public ParamRecordPage {
  Q_OBJECT
 public:
  explicit ChannelPagePlaceholder(int channel, QWidget* parent = nullptr);
  void fillFromParamRecord(const ParamRecord&) override {}
  bool refresh(int) override { return true; }
  int channel() const { return channel_; }

 private:
  int channel_;
};

}  // namespace tarvo
