#pragma once
// Where file dialogs start: the user's Documents folder, then the folder last used for the same
// kind of file, within one run or, with a UserState, across runs.
#include <QHash>
#include <QString>

namespace tarvo {

class UserState;

class FileFolders {
 public:
  // Folders kept in `state` from now on, and those it holds from earlier runs used (nullptr: this run only).
  void keepIn(UserState* state) { state_ = state; }
  QString startFolder(const QString& kind) const;
  void used(const QString& kind, const QString& filePath);
  void usedFolder(const QString& kind, const QString& folder);

 private:
  QHash<QString, QString> last_;
  UserState* state_ = nullptr;
};

// A kind of file: its filter, and for a save its default name up to the date ("Records-", "Log-"),
// so the device log and the text records, which share a filter, keep folders of their own.
QString fileKind(const std::string& filter, const std::string& defaultName = {});

}  // namespace tarvo
