#include "livepage/CameraPanel.h"

namespace tarvo {

CameraPanel::CameraPanel(PageContext& page, QWidget* parent) : QWidget(parent), page_(page) {}

void CameraPanel::onConnectionEnded() {}

}  // namespace tarvo
