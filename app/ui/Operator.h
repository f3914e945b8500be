#pragma once
// Every message box, question and file dialog goes through this seam; tests
// install a scripted operator that records the texts and answers as told.
#include <ctime>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace tarvo {

enum class Modality { Window, System };  // System: application-modal and on top
enum class Answer { Yes, No };

class Operator {
 public:
  virtual ~Operator() = default;
  // A message with an OK button. Called on the UI thread.
  virtual void info(const std::string& text, Modality modality, const std::string& title = {}) = 0;
  // A Yes/No question; true for Yes. The default button is what Enter presses: No unless told,
  // as the client's questions erase, reset, disconnect or abandon. A question whose `moot` turns
  // true while it is open closes by itself and answers No.
  virtual bool question(const std::string& title, const std::string& text, Modality modality,
                        Answer defaultAnswer = Answer::No, const std::function<bool()>& moot = {}) = 0;
  // Filters in the form "txt Files (*.txt)|*.txt|All Files (*.*)|*.*||". nullopt when cancelled.
  virtual std::optional<std::string> openFile(const std::string& filter, const std::string& defaultExt) = 0;
  virtual std::optional<std::string> saveFile(const std::string& defaultName, const std::string& filter) = 0;
  // A folder to write into, asked under `title`; nullopt when cancelled.
  virtual std::optional<std::string> chooseFolder(const std::string& title) = 0;
  // The PC's local time.
  virtual std::tm now() = 0;
};

// The one operator of the program (the Qt dialogs unless a test installed another).
Operator& theOperator();
void setOperator(Operator* op);  // nullptr restores the Qt dialogs
class UserState;
// The Qt dialogs start in the folders kept in `state` and keep the ones chosen there (nullptr: this run only).
void keepFileFoldersIn(UserState* state);
// Builds one file dialog and drops it, before the window shows: the first dialog's one-time work
// (its icons decoded, Qt's caches filled) is done then, not when the operator first saves a file.
void warmUpFileDialogs();

// The title of plain message boxes: the application's name in the current language.
std::string messageTitle();

}  // namespace tarvo
