/*
 * Lays out the application icon beside a fixed product text, with one default button below that
 * accepts and so closes the dialog.
 */
#include "app/CAboutDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/PlainText.h"

namespace tarvo {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("关于 Tarvo Client"));
  auto* icon = plainLabel({}, this);
  // The icon is read when the dialog is built, so it has to be set on QApplication before that.
  icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
  auto* text = plainLabel(QString::fromUtf8("Tarvo Client 3.0.10 客流计数器客户端"), this);
  auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
  ok->setAccessibleName(ok->text());
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(text, 1);
  auto* col = new QVBoxLayout(this);
  col->addLayout(row);
  col->addWidget(ok, 0, Qt::AlignRight);
}

}  // namespace tarvo
