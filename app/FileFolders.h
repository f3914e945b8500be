#pragma once
// Where file dialogs start: the user's Documents folder, then, within one run, the folder last
// used for the same kind of file.
#include <QHash>
#include <QString>

namespace tarvo {

class FileFolders {
 public:
  QString startFolder(const QString& kind) const;
  void used(const QString& kind, const QString& filePath);
  void usedFolder(const QString& kind, const QString& folder);

 private:
  QHash<QString, QString> last_;
};

// A kind of file: its filter, and for a save its default name up to the date ("Records-", "Log-"),
// so the device log and the text records, which share a filter, keep folders of their own.
QString fileKind(const std::string& filter, const std::string& defaultName = {});

}  // namespace tarvo
