// What the windows show and tell a screen reader. Text from outside the program is shown
// as it is: a device text that looks like HTML is neither formatted nor allowed to load
// what its <img> names. Every group is named by the title it shows now.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include "../support/LanguageGuard.h"
#include "../support/FastTimings.h"
#include "../support/QtTestMain.h"
#include "app/ui/CAboutDlg.h"
#include "app/ui/CTabSheet.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/Operator.h"
#include "app/ui/PlainText.h"
#include "livepage/ui/CTarvoMainClient.h"
#include "settings/ui/CParamSetting.h"
#include "settings/ui/PageSettings.h"
#include "factorytest/ui/CTest.h"

using namespace tarvo;
using tarvo::testing::findNamed;

namespace {

// Tells whether anything opened the picture a hostile text names.
struct PictureWatch {
  // Declared before `path`, whose initializer needs the folder; members are initialized in the
  // order of their declaration.
  QTemporaryDir dir;
  QString path = dir.filePath("pic.png");
  int fd = -1;

  // The picture is saved before the watch is added, so that writing it does not count as an
  // opening. IN_NONBLOCK lets opened() return at once when nothing has happened.
  PictureWatch() {
    QImage(4, 4, QImage::Format_RGB32).save(path);
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(fd, path.toLocal8Bit().constData(), IN_OPEN);
  }
  ~PictureWatch() { ::close(fd); }
  // Reading takes the waiting events off the queue, so each call answers for the time since the
  // last one. With no event the read returns -1, which gives false.
  bool opened() {
    char buf[4096];
    return ::read(fd, buf, sizeof buf) > 0;
  }
  // The <b> would show up as formatting, and the <img> would open the watched file if the text
  // were rendered as HTML.
  QString hostile() const { return "<b>X</b><img src=\"" + path + "\">"; }
};

// Shown as given, in plain text, and rendering it loaded nothing.
void expectLiteral(QLabel* label, const QString& text, PictureWatch& watch) {
  // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), text);
  EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  label->adjustSize();
  // grab() paints the label even if its window was never shown. Without it nothing would be
  // rendered, and the check on the picture would prove nothing.
  label->grab();
  EXPECT_FALSE(watch.opened()) << "the picture of " << text.toStdString() << " was loaded";
}

struct PlainViews : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // the window sets its own: restored after TearDown
  PictureWatch watch;
  std::unique_ptr<CTarvoClientDlg> window;

  void SetUp() override {
    tarvo::testing::app();
    // With an invalid descriptor opened() would answer false each time, and the tests would pass
    // without watching anything.
    ASSERT_GE(watch.fd, 0);
    ASSERT_FALSE(watch.opened());
    AppConfig c;
    c.languageId = 2;
    // The loopback address replaces the default one, so a connection attempt stays on this
    // machine.
    c.ipText = "127.0.0.1";
    c.port = 9;
    window = std::make_unique<CTarvoClientDlg>(c, tarvo::testing::fastTimings());
  }
  void TearDown() override {
    window->shutdownLinks();
    window.reset();
  }
  // The live page is the first tab; the cast gives nullptr if another kind of widget is there.
  CTarvoMainClient* page() { return qobject_cast<CTarvoMainClient*>(window->tabSheet()->widget(0)); }
};

TEST_F(PlainViews, DeviceTextsOnTheLivePage) {
  const QString h = watch.hostile();
  page()->showFirmware(h.toStdString());
  expectLiteral(findNamed<QLabel>(page(), "firmware"), "Firmware: " + h, watch);

  CameraParamStatus status;
  // The names count from 0 and the labels from 1: names[0] is shown in cameraParamName1.
  status.names[0] = h.toStdString();
  status.names[1] = "<img src=\"" + watch.path.toStdString() + "\">";
  page()->camera().onCameraParamStatus(status);
  expectLiteral(findNamed<QLabel>(page(), "cameraParamName1"), h, watch);
  expectLiteral(findNamed<QLabel>(page(), "cameraParamName2"), QString::fromStdString(*status.names[1]), watch);
}

TEST_F(PlainViews, EveryLabelOfEveryWindowIsPlain) {
  auto& settings = static_cast<PageSettings&>(page()->settings());
  // Both pages are opened first, so that paramSetting() and systemTest() below have widgets to
  // search.
  settings.showParamSetting();
  settings.showSystemTest();
  CAboutDlg about;
  std::vector<QWidget*> roots = {window.get(), settings.paramSetting(), settings.systemTest(), &about};
  // Counted so that a search that finds no labels cannot pass.
  size_t seen = 0;
  for (QWidget* root : roots)
    for (QLabel* l : root->findChildren<QLabel*>()) {
      EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
      ++seen;
    }
  EXPECT_GT(seen, 50u);  // the pages' captions and values are all among them
}

TEST_F(PlainViews, EveryGroupIsNamedByTheTitleItShowsNow) {
  auto& settings = static_cast<PageSettings&>(page()->settings());
  settings.showParamSetting();
  settings.showSystemTest();
  std::vector<QWidget*> roots = {window.get(), settings.paramSetting(), settings.systemTest()};
  // Kept as a lambda because the same check runs again after each change of the door titles.
  auto expectNamedByTitle = [&] {
    size_t titled = 0;
    for (QWidget* root : roots)
      for (QGroupBox* g : root->findChildren<QGroupBox*>()) {
        // A group without a title has nothing to be named by, so it is neither compared nor
        // counted.
        if (g->title().isEmpty()) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(g);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), g->title().toStdString());
        ++titled;
      }
    EXPECT_GT(titled, 20u);
  };
  expectNamedByTitle();
  DoorStatus d;
  d.doorBits = 0b0101;
  page()->showDoors(d);
  expectNamedByTitle();
  // 0b0101 has bits 0 and 2 set, 0b1010 bits 1 and 3, so each of the four low bits changes between
  // the two calls. Bit 0 is now clear, which is why the first door must read CH1-off below.
  d.doorBits = 0b1010;
  page()->showDoors(d);
  expectNamedByTitle();
  QGroupBox* door1 = nullptr;
  // The hyphen in the prefix keeps titles such as CH10- from matching.
  for (QGroupBox* g : page()->findChildren<QGroupBox*>())
    if (g->title().startsWith("CH1-")) door1 = g;
  ASSERT_NE(door1, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(door1)->text(QAccessible::Name), "CH1-off");
}

// The message boxes of the Qt operator, inspected while they are open.
TEST_F(PlainViews, MessageBoxesShowTheirTextLiterally) {
  setOperator(nullptr);
  const std::string text = "Can not write " + watch.hostile().toStdString();
  struct Case {
    const char* name;
    std::function<void()> show;
  };
  const Case cases[] = {
      {"info", [&] { theOperator().info(text, Modality::System); }},
      {"question", [&] { theOperator().question("Warning", text, Modality::System); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool inspected = false;
    // c.show() blocks in the box's own event loop, and the timer fires inside that loop, while the
    // box is open.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      inspected = true;
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      // qt_msgbox_label is the object name Qt gives to the label with the box's text.
      expectLiteral(box->findChild<QLabel*>("qt_msgbox_label"), QString::fromStdString(text), watch);
      // Closes the box, so that c.show() returns and the next case can run.
      box->done(QMessageBox::No);
    });
    c.show();
    // Without this, a case whose box was never found would skip the checks above and still pass.
    EXPECT_TRUE(inspected);
  }
}

TEST(PlainText, ToolTipTextReadsBackLiterally) {
  tarvo::testing::app();
  const QString text = "<b>X</b> & <img src=\"/dev/zero\">\n2nd line";
  QTextDocument doc;
  // The document interprets the tool tip as HTML, the way a rich tool tip would be. Getting the
  // same text back shows that tags, ampersand, quotes and line break all survive.
  doc.setHtml(plainToolTip(text));
  EXPECT_EQ(doc.toPlainText(), text);
}

}  // namespace
