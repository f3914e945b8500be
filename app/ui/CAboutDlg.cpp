/*
 * Builds the whole About window in its constructor: icon and version side by side, the
 * configuration files below, then a button that closes it. The file list is a snapshot of
 * appConfig() taken at that moment.
 */
#include "app/ui/CAboutDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/ClientConfigFile.h"
#include "app/ui/PlainText.h"
#include "app/Texts.h"
#include "app/Version.h"

namespace tarvo {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("关于 Tarvo Client"));
  auto* icon = plainLabel({}, this);
  icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
  // The version is joined in by literal concatenation, so TARVO_VERSION must be a string literal.
  auto* text = plainLabel(QString::fromUtf8("Tarvo Client " TARVO_VERSION " 客流计数器客户端"), this);
  // Which configuration files gave the settings, as --help lists them: each key from the first that has it.
  const std::vector<std::string>& read = appConfig().filesRead;
  // With no file read, the sentence about defaults stands alone; otherwise this is a heading and
  // the loop adds one path per line, in the order of filesRead.
  QString files =
      QString::fromUtf8(read.empty() ? pickText("No se leyó ningún archivo de configuración: "
                                                "cada ajuste tiene su valor por defecto.",
                                                "未读取任何配置文件:所有设置均为默认值。",
                                                "No configuration file was read: every setting has its default.")
                                     : pickText("Configuración leída de (cada clave del primero que la tiene):",
                                                "配置读取自(每个键取自第一个含有它的文件):",
                                                "Configuration read from (each key from the first that has it):"));
  for (const std::string& f : read) files += QLatin1Char('\n') + QString::fromStdString(f);
  auto* config = plainLabel(files, this);
  config->setObjectName("configFilesRead");
  config->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
  ok->setAccessibleName(ok->text());
  // Enter presses the default button, and accept ends the exec() that the main window is waiting
  // in.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(text, 1);
  // Constructed on the dialog, this becomes its top layout; row has no parent until addLayout
  // hands it over.
  auto* col = new QVBoxLayout(this);
  col->addLayout(row);
  col->addWidget(config);
  col->addWidget(ok, 0, Qt::AlignRight);
}

}  // namespace tarvo
