// View > Language: the choice goes into the user's ClientConfig.ini, the rest of it kept, and the
// client offers to start again in it.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <sstream>

#include "../support/LanguageGuard.h"
#include "../support/FastTimings.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/ClientConfigFile.h"
#include "app/Texts.h"

using namespace tarvo;

namespace {

// Binary mode keeps the bytes exactly as the client wrote them, line ends included. A file that
// cannot be opened reads as an empty string.
std::string readAll(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every window made here finds its user configuration in a temporary folder, because SetUp points
// XDG_CONFIG_HOME there before make() runs.
struct LanguageMenu : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
  tarvo::testing::ScriptedOperator op;
  QTemporaryDir home;
  // Read while the fixture is constructed, so it still holds the value from before SetUp changes
  // it.
  QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
  QString userFile;
  std::unique_ptr<CTarvoClientDlg> window;

  void SetUp() override {
    tarvo::testing::app();
    setOperator(&op);
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    userFile = home.filePath("tarvo-client/ClientConfig.ini");
  }
  void TearDown() override {
    // The links are shut down while the window still exists. A test may already have reset the
    // window, hence the check.
    if (window) window->shutdownLinks();
    window.reset();
    qputenv("XDG_CONFIG_HOME", oldHome);
    setOperator(nullptr);
  }
  // Assigning to `window` builds the new window before the old one is destroyed, so a test that
  // makes several resets it in between.
  void make(int lang) {
    AppConfig c;
    c.languageId = lang;
    window = std::make_unique<CTarvoClientDlg>(c, tarvo::testing::fastTimings());
    window->show();
  }
  // The Language submenu of View, by its title in the window's language.
  QMenu* languageMenu(const QString& title) {
    // findChildren searches at every depth, so the submenu is found although it sits inside View.
    // A title in another language gives nullptr.
    for (QMenu* m : window->menuBar()->findChildren<QMenu*>())
      if (m->title() == title) return m;
    return nullptr;
  }
  // The text must match exactly, with the & of its keyboard shortcut.
  QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
};

}  // namespace

TEST_F(LanguageMenu, EveryLanguageByItsOwnNameTheCurrentOneChecked) {
  // 7 is none of the three known ids and must look just like 1, Chinese.
  struct Case {
    int lang;
    const char* title;
    const char* checked;
  } cases[] = {{0, "&Idioma", "E&spañol"},
               {1, "语言(&L)", "中文(&Z)"},
               {2, "&Language", "&English"},
               {7, "语言(&L)", "中文(&Z)"}};
  for (const Case& c : cases) {
    make(c.lang);
    QMenu* menu = languageMenu(QString::fromUtf8(c.title));
    ASSERT_NE(menu, nullptr) << c.title;
    // The search by title covers the whole menu bar, so the place of the submenu needs a check of
    // its own.
    EXPECT_EQ(qobject_cast<QMenu*>(menu->parent()), window->viewMenu()) << "under View";
    QStringList texts, checked;
    for (QAction* a : menu->actions()) {
      texts << a->text();
      if (a->isChecked()) checked << a->text();
    }
    EXPECT_EQ(texts, (QStringList{"E&spañol", QString::fromUtf8("中文(&Z)"), "&English"}));
    // Comparing the whole list also fails when a second entry is checked or none is.
    EXPECT_EQ(checked, QStringList{QString::fromUtf8(c.checked)});
    window->close();
    window.reset();
  }
  EXPECT_FALSE(QFileInfo::exists(userFile)) << "nothing is written until a language is chosen";
}

TEST_F(LanguageMenu, TheChoiceGoesToTheUserFileAndARestartIsOffered) {
  ASSERT_TRUE(QDir().mkpath(home.filePath("tarvo-client")));
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the window starts. It has no [Language] section yet.
  std::ofstream(userFile.toStdString()) << "; my settings\n[Network]\nIP=10.0.0.5\nPort=80\n";
  make(2);
  QMenu* menu = languageMenu("&Language");
  ASSERT_NE(menu, nullptr);

  op.answers = {false};
  entry(menu, "E&spañol")->trigger();
  // The missing section is added at the end, and answering No to the restart does not undo the
  // save.
  EXPECT_EQ(readAll(userFile), "; my settings\n[Network]\nIP=10.0.0.5\nPort=80\n[Language]\nLang=0\n");
  ASSERT_EQ(op.shown.size(), 1u);
  EXPECT_TRUE(op.shown[0].question);
  EXPECT_EQ(op.shown[0].title, "Language");
  EXPECT_EQ(op.shown[0].text, "The new language is used once the client starts again. Restart now?");
  EXPECT_FALSE(window->restartRequested());
  EXPECT_TRUE(window->isVisible());
  // The check follows the saved choice, although this window still speaks English.
  EXPECT_TRUE(entry(menu, "E&spañol")->isChecked());

  // Back to the language shown: saved, and nothing to restart for.
  entry(menu, "&English")->trigger();
  // The Lang line is now there, so its value is replaced in place: 0 becomes 2 without a second
  // section.
  EXPECT_EQ(readAll(userFile), "; my settings\n[Network]\nIP=10.0.0.5\nPort=80\n[Language]\nLang=2\n");
  EXPECT_EQ(op.shown.size(), 1u);

  op.answers = {true};
  entry(menu, QString::fromUtf8("中文(&Z)"))->trigger();
  EXPECT_EQ(readAll(userFile), "; my settings\n[Network]\nIP=10.0.0.5\nPort=80\n[Language]\nLang=1\n");
  EXPECT_TRUE(window->restartRequested());
  EXPECT_FALSE(window->isVisible()) << "the window closed to start again";
  // Reading the file back through the loader shows that what the menu wrote is also understood at
  // the next start.
  EXPECT_EQ(loadClientConfig(userFile.toStdString()).languageId, 1);
}

// A user's file the client cannot read whole, or cannot replace, is left as it is, and the operator told why.
TEST_F(LanguageMenu, AFileThatCannotBeWrittenIsToldAndTheCheckStays) {
  // 2 << 20 is 2,097,152 bytes of comment, beyond the first megabyte that the configuration reader
  // takes. Writing back only what was read would cut the file short.
  const std::string large = "[Network]\nIP=10.0.0.5\n;" + std::string(2 << 20, 'x') + "\n";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string after;  // the user's file afterwards (empty: a folder)
  } cases[] = {
      {"a folder where the file would be", [&] { ASSERT_TRUE(QDir().mkpath(userFile)); }, ""},
      {"a file too large to read whole", [&] { std::ofstream(userFile.toStdString(), std::ios::binary) << large; },
       large},
  };
  for (const Case& c : cases) {
    // The previous case left a folder or a large file at this very path, so each case begins with
    // an empty folder.
    QDir(home.filePath("tarvo-client")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(home.filePath("tarvo-client")));
    c.prepare();
    op.shown.clear();
    make(2);
    QMenu* menu = languageMenu("&Language");
    ASSERT_NE(menu, nullptr);
    entry(menu, "E&spañol")->trigger();
    ASSERT_EQ(op.shown.size(), 1u) << c.what;
    EXPECT_FALSE(op.shown[0].question) << c.what;
    // rfind with position 0 matches only at the start of the text, so a result of 0 means that it
    // begins with this sentence.
    EXPECT_EQ(op.shown[0].text.rfind("The language could not be saved: ", 0), 0u) << op.shown[0].text;
    EXPECT_NE(op.shown[0].text.find(userFile.toStdString()), std::string::npos) << op.shown[0].text;
    // After the failed save the check is back on the language in force, not on the entry just
    // clicked.
    EXPECT_TRUE(entry(menu, "&English")->isChecked()) << c.what;
    EXPECT_FALSE(window->restartRequested()) << c.what;
    if (!c.after.empty()) {
      // A plain comparison, because EXPECT_EQ would print both texts, two megabytes each, on a
      // failure.
      EXPECT_TRUE(readAll(userFile) == c.after) << c.what << ": the file was changed";
    }
    window->close();
    window.reset();
  }
}
