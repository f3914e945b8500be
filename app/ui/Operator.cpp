/*
 * Implements the Operator seam with Qt's message boxes and file dialogs, and decides which
 * operator theOperator() returns. The dialogs block their caller in a nested event loop until they
 * are answered. Each file dialog starts in the folder FileFolders gives for its kind and reports
 * the chosen path back, so the next one of that kind opens there. A cancelled dialog returns
 * nullopt and leaves the remembered folder alone.
 */
#include "app/ui/Operator.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include "app/ui/FileFolders.h"
#include "app/Texts.h"

namespace tarvo {

namespace {

// "a (*.x)|*.x|b (*.*)|*.*||" -> "a (*.x);;b (*.*)"
QString qtFilter(const std::string& filter) {
  // The list alternates captions and patterns. The example splits into six parts, the last two
  // empty from the closing bars, and that pair is dropped. The patterns can be left out because Qt
  // reads them from the brackets in the caption.
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    if (!parts[i].isEmpty()) out << parts[i];
  return out.join(";;");
}

class QtOperator : public Operator {
 public:
  void info(const std::string& text, Modality modality, const std::string& title) override {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title.empty() ? messageTitle() : title),
                    QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
    setUp(box, modality);
    box.exec();
  }
  bool question(const std::string& title, const std::string& text, Modality modality, Answer defaultAnswer,
                const std::function<bool()>& moot) override {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    setUp(box, modality);
    box.setDefaultButton(defaultAnswer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Escape or closing the box answers No even where Yes is the default button.
    box.setEscapeButton(QMessageBox::No);
    QTimer watch;  // a question that no longer needs an answer does not wait for one
    if (moot) {
      // The timer fires inside the event loop of exec() below, and done() ends that loop with No,
      // so question() returns false. Capturing moot by reference holds because exec() returns
      // before this method does.
      QObject::connect(&watch, &QTimer::timeout, &box, [&] {
        if (moot()) box.done(QMessageBox::No);
      });
      watch.start(100);
    }
    return box.exec() == QMessageBox::Yes;
  }
  std::optional<std::string> openFile(const std::string& filter, const std::string&) override {
    QString kind = fileKind(filter);
    QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), folders_.startFolder(kind),
                                                qtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    folders_.used(kind, path);
    return path.toStdString();
  }
  std::optional<std::string> saveFile(const std::string& defaultName, const std::string& filter) override {
    QString kind = fileKind(filter, defaultName);
    // The folder and default name are joined into one path, so the dialog opens there with the
    // name filled in.
    QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(),
                                                folders_.startFolder(kind) + '/' + QString::fromStdString(defaultName),
                                                qtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    folders_.used(kind, path);
    return path.toStdString();
  }
  std::optional<std::string> chooseFolder(const std::string& title) override {
    const QString kind = QStringLiteral("folder");  // the one folder dialog: where All Devices writes the records
    QString path = QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(title),
                                                     folders_.startFolder(kind));
    if (path.isEmpty()) return std::nullopt;
    folders_.usedFolder(kind, path);
    return path.toStdString();
  }
  void keepFoldersIn(UserState* state) { folders_.keepIn(state); }
  std::tm now() override {
    std::time_t t = std::time(nullptr);
    // localtime_r fills this local struct instead of a static buffer shared with other callers.
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  }

 private:
  // Has to run before exec(): modality has no effect on a box already shown, and changing window
  // flags hides it.
  static void setUp(QMessageBox& box, Modality modality) {
    box.setTextFormat(Qt::PlainText);  // the texts carry file names, paths and device texts
    box.setAccessibleName(box.text());
    if (modality == Modality::System) {
      box.setWindowModality(Qt::ApplicationModal);
      box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
  }

  FileFolders folders_;  // UI thread only
};

// Constructed before main() and so before the QApplication; its members must not need one.
// FileFolders holds just a hash and a pointer.
QtOperator g_qtOperator;
Operator* g_operator = nullptr;  // set and read on the UI thread only

}  // namespace

// Goes to the Qt operator directly, not through theOperator(), so it takes effect even while
// another one is installed. The state is not owned and must outlive its use here.
void keepFileFoldersIn(UserState* state) { g_qtOperator.keepFoldersIn(state); }

void warmUpFileDialogs() {
  // The dialog is built but never shown, and is destroyed when the function returns.
  QFileDialog dialog(nullptr, QString(), QDir::rootPath());  // a folder that is always there and small
  dialog.setAcceptMode(QFileDialog::AcceptSave);
}

Operator& theOperator() { return g_operator ? *g_operator : g_qtOperator; }
// Ownership stays with the caller: op must live until another operator or nullptr is set.
void setOperator(Operator* op) { g_operator = op; }

std::string messageTitle() { return pickText("Miral Cliente", "Tarvo Client", "Tarvo Client"); }

}  // namespace tarvo
