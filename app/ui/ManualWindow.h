#pragma once
// The manual window (F1, Help > Manual): the program's manual page, rendered.
#include "app/ui/TopWindow.h"

class QTextBrowser;

namespace tarvo {

class ManualWindow : public TopWindow {
  Q_OBJECT
 public:
  explicit ManualWindow(QWidget* parent = nullptr);
  QTextBrowser* text() const { return text_; }

 private:
  QTextBrowser* text_;
};

}  // namespace tarvo
