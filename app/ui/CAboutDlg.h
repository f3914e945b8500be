/*
 * Declares a dialog that its constructor fills completely.
 */
#pragma once
#include <QDialog>

namespace tarvo {

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tarvo
