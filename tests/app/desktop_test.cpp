// Qt's own texts in the operator's language, and where the file dialogs start.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTimer>
#include <optional>

#include "../support/QtTestMain.h"
#include "app/ui/FileFolders.h"
#include "app/ui/Operator.h"
#include "app/ui/QtTranslations.h"

using namespace tarvo;

namespace {

// The cases share one process, so every install has to replace the texts of the one before.
// Language 2 installs nothing and returns false, yet its box must read "&Yes" right after the
// Chinese case, which shows that the earlier translation is gone. The box is made after the
// install because its buttons get their texts when they are created.
TEST(QtTranslations, StandardButtonsFollowTheLanguage) {
  tarvo::testing::app();
  struct Case {
    int lang;
    bool installed;
    const char *yes, *ok, *cancel;
  } cases[] = {{0, true, "&Sí", "Aceptar", "Cancelar"},
               {1, true, "是(&Y)", "确定", "取消"},
               {2, false, "&Yes", "OK", "Cancel"},
               {7, true, "是(&Y)", "确定", "取消"}};  // any other value is Chinese, as pickText does
  for (const Case& c : cases) {
    EXPECT_EQ(installQtTranslations(c.lang), c.installed) << c.lang;
    QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Yes | QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes)) << c.lang;
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8(c.ok)) << c.lang;
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8(c.cancel)) << c.lang;
  }
  // Back to Qt's own English, so that tests running later in this process don't inherit Chinese
  // buttons.
  installQtTranslations(2);
}

// The real file dialogs of the program, answered by a timer: which folder each opened in.
struct FileDialogs : ::testing::Test {
  QTemporaryDir home;
  // Read while the fixture is constructed, before SetUp() overwrites both variables; TearDown()
  // writes these values back.
  QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  QString documents, elsewhere, other;
  QStringList openedIn;

  void SetUp() override {
    tarvo::testing::app();
    setOperator(nullptr);
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    // The user's Documents folder: under this HOME on Linux, the known folder on Windows.
    documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    elsewhere = home.filePath("elsewhere");
    other = home.filePath("other");
    for (const QString& d : {documents, elsewhere, other}) ASSERT_TRUE(QDir().mkpath(d));
  }
  void TearDown() override {
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
  }
  // Opens the dialog through the operator; the timer notes its folder and picks `answer` (empty: cancel).
  std::optional<std::string> choose(bool save, const std::string& filter, const std::string& name,
                                    const QString& answer) {
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dlg) return;
      poll.stop();
      openedIn << dlg->directory().absolutePath();
      if (answer.isEmpty()) {
        dlg->reject();
      } else {
        // Typed as a person would: into the file-name field.
        if (auto* edit = dlg->findChild<QLineEdit*>("fileNameEdit")) edit->setText(answer);
        QMetaObject::invokeMethod(dlg, "accept");
      }
    });
    poll.start();
    return save ? theOperator().saveFile(name, filter) : theOperator().openFile(filter, "");
  }
};

TEST_F(FileDialogs, StartInDocumentsAndRememberTheLastFolderPerKind) {
  const std::string txt = "txt Files (*.txt)|*.txt|All Files (*.*)|*.*||";
  const std::string bin = "All File(*.bin)|*.bin||";
  // An open dialog accepts only a file that exists; the r.txt of the save step needs no such
  // preparation.
  QFile(other + "/image.bin").open(QIODevice::WriteOnly);
  // The steps build on each other and must keep their order. The first saves into elsewhere, so
  // the second, of the same kind but with another date in its name, starts there.
  struct Step {
    bool save;
    std::string filter, name;
    QString answer, expectedStart;
  } steps[] = {
      {true, txt, "Records-2026-3-5-7-8-9.txt", elsewhere + "/r.txt", documents},  // first time: Documents
      {true, txt, "Records-2026-3-5-7-9-0.txt", "", elsewhere},                    // then where the last went
      {true, txt, "Log-2026-3-5-7-8-9.txt", "", documents},                        // the log is another kind
      {false, bin, "", other + "/image.bin", documents},
      {false, bin, "", "", other},
      {true, txt, "Records-2026-3-5-7-9-1.txt", "", elsewhere},  // a cancel changes nothing
  };
  for (const Step& s : steps) {
    auto got = choose(s.save, s.filter, s.name, s.answer);
    ASSERT_FALSE(openedIn.isEmpty());
    // takeLast() empties the list again, so the check above proves for each step that a dialog was
    // really seen.
    EXPECT_EQ(openedIn.takeLast().toStdString(), s.expectedStart.toStdString()) << s.name << " " << s.filter;
    EXPECT_EQ(got.has_value(), !s.answer.isEmpty());
    EXPECT_EQ(got.value_or(""), s.answer.toStdString());
  }
}

// The real folder dialog: it shows the title it is given, starts in Documents, then in the folder
// chosen last.
TEST_F(FileDialogs, TheFolderDialogShowsItsTitleAndStartsInTheLastFolderChosen) {
  struct Step {
    QString answer, expectedStart;
  } steps[] = {{elsewhere, documents}, {"", elsewhere}, {other, elsewhere}, {"", other}};
  for (const Step& s : steps) {
    QString title;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dlg) return;
      poll.stop();
      title = dlg->windowTitle();
      openedIn << dlg->directory().absolutePath();
      if (s.answer.isEmpty()) {
        dlg->reject();
      } else {
        // Typed as a person would, then Enter.
        auto* edit = dlg->findChild<QLineEdit*>("fileNameEdit");
        if (!edit) return dlg->reject();
        edit->setText(s.answer + "/");
        QTest::keyClick(edit, Qt::Key_Return);
      }
    });
    poll.start();
    auto got = theOperator().chooseFolder("Choose the folder for the records");
    EXPECT_EQ(title, "Choose the folder for the records");
    ASSERT_FALSE(openedIn.isEmpty());
    EXPECT_EQ(openedIn.takeLast().toStdString(), s.expectedStart.toStdString()) << s.answer.toStdString();
    EXPECT_EQ(got.value_or(""), s.answer.toStdString());
  }
}

// The real question box, answered with the keyboard: Enter takes the default button, which is No
// unless a question asks for Yes; Escape is always No.
TEST(QuestionBox, EnterTakesTheDefaultAnswerAndNoUnlessToldOtherwise) {
  tarvo::testing::app();
  setOperator(nullptr);
  struct Case {
    const char* what;
    std::optional<Answer> defaultAnswer;  // nullopt: as the client's questions ask, without one
    Qt::Key key;
    bool expected;
  } cases[] = {{"Return, no default given", std::nullopt, Qt::Key_Return, false},
               {"Enter, no default given", std::nullopt, Qt::Key_Enter, false},
               {"Return, default No", Answer::No, Qt::Key_Return, false},
               {"Return, default Yes", Answer::Yes, Qt::Key_Return, true},
               {"Escape, default Yes", Answer::Yes, Qt::Key_Escape, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool closedByKey = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      poll.stop();
      // As a person presses it: to whatever holds the focus in the box.
      QWidget* target = box->focusWidget() ? box->focusWidget() : box;
      QTest::keyClick(target, c.key);
      closedByKey = !box->isVisible();
      if (!closedByKey) box->done(QMessageBox::Cancel);  // the key did nothing: fail, but do not hang
    });
    poll.start();
    bool answer =
        c.defaultAnswer
            ? theOperator().question("Warning", "Are you sure to delete record ?", Modality::System, *c.defaultAnswer)
            : theOperator().question("Warning", "Are you sure to delete record ?", Modality::System);
    EXPECT_TRUE(closedByKey);
    EXPECT_EQ(answer, c.expected);
  }
}

TEST(FileFolders, AVanishedFolderFallsBackAndTheDateIsNotPartOfTheKind) {
  tarvo::testing::app();
  QTemporaryDir tmp;
  FileFolders f;
  QString gone = tmp.filePath("gone");
  QDir().mkpath(gone);
  QString kind = fileKind("x", "Log-1-2-3.txt");
  EXPECT_EQ(kind, fileKind("x", "Log-9-9-9.txt"));
  EXPECT_NE(kind, fileKind("x", "Records-1-2-3.txt"));
  EXPECT_NE(kind, fileKind("y", "Log-1-2-3.txt"));
  // used() is given the path of a file, and startFolder() then answers with the folder holding it.
  f.used(kind, gone + "/a.txt");
  EXPECT_EQ(f.startFolder(kind), gone);
  QDir(gone).removeRecursively();
  // Only the vanished folder is ruled out; which folder takes its place is left open here.
  EXPECT_NE(f.startFolder(kind), gone);
}

}  // namespace
