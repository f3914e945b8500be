#pragma once
// The detection parameters of channel 1 (tab "CH1 Param Setting").
#include "counting/ui/CChannelParameter.h"

namespace tarvo {

class CCH1Parameter : public CChannelParameter {
  Q_OBJECT
 public:
  explicit CCH1Parameter(QWidget* parent = nullptr, ChannelPageLinks links = {});
};

}  // namespace tarvo
