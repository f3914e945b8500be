/*
 * Picks the folder a file dialog opens in: the one used in this run, then the one kept in the
 * UserState, then Documents, then home, passing over a folder that no longer exists.
 */
#include "app/ui/FileFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/ui/UserState.h"

namespace tarvo {

QString FileFolders::startFolder(const QString& kind) const {
  auto it = last_.find(kind);
  if (it != last_.end() && QFileInfo(*it).isDir()) return *it;
  QString kept = state_ ? state_->folder(kind) : QString();
  if (!kept.isEmpty() && QFileInfo(kept).isDir()) return kept;
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

void FileFolders::used(const QString& kind, const QString& filePath) {
  usedFolder(kind, QFileInfo(filePath).absolutePath());
}

void FileFolders::usedFolder(const QString& kind, const QString& folder) {
  // absoluteFilePath keeps the folder itself; absolutePath here would give its parent.
  last_[kind] = QFileInfo(folder).absoluteFilePath();
  if (state_) state_->setFolder(kind, last_[kind]);
}

QString fileKind(const std::string& filter, const std::string& defaultName) {
  QString name = QString::fromStdString(defaultName);
  // "Records-2024.txt" is cut to "Records-"; an empty name leaves the filter and a newline.
  qsizetype digit = 0;
  while (digit < name.size() && !name[digit].isDigit()) ++digit;
  return QString::fromStdString(filter) + QLatin1Char('\n') + name.left(digit);
}

}  // namespace tarvo
