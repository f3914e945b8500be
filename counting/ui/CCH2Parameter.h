#pragma once
// The detection parameters of channel 2 (tab "CH2 Param Setting").
#include "counting/ui/CChannelParameter.h"

namespace tarvo {

class CCH2Parameter : public CChannelParameter {
  Q_OBJECT
 public:
  explicit CCH2Parameter(QWidget* parent = nullptr, ChannelPageLinks links = {});
};

}  // namespace tarvo
