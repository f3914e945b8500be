#include "livepage/ProcessCtrl.h"

namespace tarvo {

ProcessCtrl g_processCtrl;

}  // namespace tarvo
