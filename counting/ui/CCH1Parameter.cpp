#include "counting/ui/CCH1Parameter.h"

namespace tarvo {

CCH1Parameter::CCH1Parameter(QWidget* parent, ChannelPageLinks links)
    : CChannelParameter(1, parent, std::move(links)) {}

}  // namespace tarvo
