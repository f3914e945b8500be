#include "livepage/CameraPanel.h"

namespace tarvo {

CameraPanel::CameraPanel(PageContext& page, QWidget* parent) : QWidget(parent), page_(page) {}

}  // namespace tarvo
