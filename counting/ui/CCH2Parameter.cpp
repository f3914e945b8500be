/*
 * Binds the shared channel page to channel 2 and adds nothing.
 */
#include "counting/ui/CCH2Parameter.h"

namespace tarvo {

CCH2Parameter::CCH2Parameter(QWidget* parent, ChannelPageLinks links)
    : CChannelParameter(2, parent, std::move(links)) {}

}  // namespace tarvo
