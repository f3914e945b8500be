#pragma once
// The camera area of a live page: both channels' group boxes with their buttons,
// the big picture and the four small pictures; it takes the camera replies.
#include <QWidget>

#include "livepage/CameraSink.h"
#include "livepage/PageContext.h"

namespace tarvo {

class CameraPanel : public QWidget, public CameraSink {
  Q_OBJECT
 public:
  CameraPanel(PageContext& page, QWidget* parent);
  // The link went down: a running recording is finished.
  void onConnectionEnded();

 private:
  PageContext& page_;
};

}  // namespace tarvo
