#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextBrowser>
#include <functional>
#include <QTemporaryDir>

#include "../support/LanguageGuard.h"
#include "../support/QtTestMain.h"
#include "../support/FastTimings.h"
#include "../support/ScriptedOperator.h"
#include "app/ui/AccessKeys.h"
#include "app/ui/CAboutDlg.h"
#include "app/ui/CTabSheet.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/Ipv4Field.h"
#include "app/ui/ManualPage.h"
#include "app/ui/ManualWindow.h"
#include "app/ui/PlainText.h"
#include "app/Texts.h"
#include "archive/ArchiveStore.h"
#include "archive/ui/ArchiveWindow.h"
#include "devsim/SimServer.h"
#include "factorytest/ui/CTest.h"
#include "fleet/ui/CAllDevices.h"
#include "app/ui/CProgressBar.h"
#include "livepage/ui/CTarvoMainClient.h"
#include "settings/ui/CParamSetting.h"

using namespace tarvo;
using tarvo::testing::findNamed;

namespace {

Timings fast() { return tarvo::testing::fastTimings(); }

struct WindowTest : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // the window sets its own: restored after TearDown
  tarvo::testing::ScriptedOperator op;
  sim::SimServer server;
  std::shared_ptr<sim::SimDevice> dev1 = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  // The second device's version is in GBK, as a real one sends it.
  std::shared_ptr<sim::SimDevice> dev2 =
      std::make_shared<sim::SimDevice>(sim::SimDevice::Options{1, "V2.1-\xB2\xE2\xCA\xD4"});
  uint16_t port = 0;
  std::unique_ptr<CTarvoClientDlg> window;

  void SetUp() override {
    tarvo::testing::app();
    setOperator(&op);
    port = server.addDevice("127.0.0.1", 0, dev1);
    ASSERT_NE(port, 0);
    ASSERT_EQ(server.addDevice("127.0.0.2", port, dev2), port);
  }
  void TearDown() override {
    if (window) window->shutdownLinks();
    window.reset();
    server.stop();
    setOperator(nullptr);
  }
  void make(int lang = 2, std::string ip = "127.0.0.1") {
    AppConfig c;
    c.languageId = lang;
    c.ipText = ip;
    c.port = port;
    window = std::make_unique<CTarvoClientDlg>(c, fast());
  }
  CTarvoMainClient* page(int i) { return qobject_cast<CTarvoMainClient*>(window->tabSheet()->widget(i)); }
  QString statusOf(int i) { return findNamed<QLabel>(page(i), "Status:")->text(); }
  void connectFrom(int tab, const QString& ip, const QString& p, const QString& user = {}, const QString& pw = {}) {
    CTarvoMainClient* pg = page(tab);
    findNamed<Ipv4Field>(pg, "IP:")->setText(ip);
    findNamed<QLineEdit>(pg, "Port:")->setText(p);
    findNamed<QLineEdit>(pg, "Username:")->setText(user);
    findNamed<QLineEdit>(pg, "Password:")->setText(pw);
    pg->onConnect();
  }
};

}  // namespace

TEST_F(WindowTest, StartsWithOneTabShowingTheConfiguredAddress) {
  make(2, "10.0.0.5");
  EXPECT_EQ(window->windowTitle(), "Tarvo Client");
  ASSERT_EQ(window->tabSheet()->count(), 1);
  EXPECT_EQ(window->tabSheet()->tabText(0), "Tarvo Client");
  EXPECT_EQ(findNamed<Ipv4Field>(page(0), "IP:")->text(), "10.0.0.5");
  EXPECT_EQ(findNamed<QLineEdit>(page(0), "Port:")->text(), QString::number(port));
  EXPECT_EQ(statusOf(0), "Disconnect");
}

// Connect dials the address the field shows, never one it does not.
TEST_F(WindowTest, ConnectDialsTheAddressShown) {
  make(2, "127.0.0.300");  // a configured octet above 255 is read as every address text: modulo 256
  Ipv4Field* ip = findNamed<Ipv4Field>(page(0), "IP:");
  EXPECT_EQ(ip->octet(3)->text(), "44");
  ip->octet(3)->selectAll();
  QTest::keyClicks(ip->octet(3), "300");  // the last 0 is refused
  EXPECT_EQ(ip->octet(3)->text(), "30");
  page(0)->onConnect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabSheet()->count() == 1 && page(0)->slotIndex() >= 0; }, 3000));
  EXPECT_EQ(window->tabSheet()->tabText(0), "127.0.0.30");
  EXPECT_EQ(findNamed<Ipv4Field>(page(0), "IP:")->text(), "127.0.0.30");
}

TEST_F(WindowTest, SpanishTitles) {
  make(0);
  EXPECT_EQ(window->windowTitle(), "Miral Cliente");
  EXPECT_EQ(window->tabSheet()->tabText(0), "Miral Cliente");
  EXPECT_NE(findNamed<QPushButton>(page(0), "Conectado"), nullptr);
}

TEST_F(WindowTest, ConnectTwoDevicesRefuseADuplicateDisconnectOne) {
  make();
  connectFrom(0, "127.0.0.1", QString::number(port));
  // The start page goes at once and the device's tab takes its place.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return window->tabSheet()->count() == 1 && window->tabSheet()->tabText(0) == "127.0.0.1"; },
                      3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(0) == "Connected Device"; }, 3000));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return findNamed<QLabel>(page(0), "firmware")->text() == "Firmware: TARVO-SIM 2.4.1"; },
                      3000));

  connectFrom(0, "127.0.0.2", QString::number(port));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabSheet()->count() == 2; }, 3000));
  EXPECT_EQ(window->tabSheet()->tabText(1), "127.0.0.2");
  EXPECT_EQ(window->tabSheet()->currentIndex(), 1);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return findNamed<QLabel>(page(1), "firmware")->text() == "Firmware: V2.1-测试"; }, 3000));

  connectFrom(1, "127.0.0.1", QString::number(port + 1));
  ASSERT_FALSE(op.shown.empty());
  EXPECT_EQ(op.shown.back().text, "IP is same");
  EXPECT_EQ(window->tabSheet()->count(), 2);

  op.answers = {false};
  page(1)->onDisconnect();
  EXPECT_EQ(window->tabSheet()->count(), 2);  // answered No
  EXPECT_EQ(op.shown.back().title, "Warning");
  EXPECT_EQ(op.shown.back().text, "Sure you want to disconnect from the network?");
  page(1)->onDisconnect();  // Yes
  ASSERT_EQ(window->tabSheet()->count(), 1);
  EXPECT_EQ(window->tabSheet()->tabText(0), "127.0.0.1");
  EXPECT_EQ(window->tabSheet()->currentIndex(), 0);
  page(0)->onDisconnect();  // the last tab stays, and so does its connection
  EXPECT_EQ(window->tabSheet()->count(), 1);
  EXPECT_EQ(window->slotTable().slot(0).connected.load(), 1);
}

// A Connect that opens another device's tab leaves the page it was pressed on showing its own
// device again (its Disconnect acts on that one); a refused Connect leaves the fields as typed.
TEST_F(WindowTest, ThePageThatOpenedAnotherTabShowsItsOwnDeviceAgain) {
  make();
  connectFrom(0, "127.0.0.1", QString::number(port));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabSheet()->count() == 1 && page(0)->slotIndex() == 0; }, 3000));
  connectFrom(0, "127.0.0.2", "0" + QString::number(port));  // "0" + port: the same port, as typed
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabSheet()->count() == 2; }, 3000));
  EXPECT_EQ(window->tabSheet()->tabText(1), "127.0.0.2");
  EXPECT_EQ(findNamed<Ipv4Field>(page(0), "IP:")->text(), "127.0.0.1");
  EXPECT_EQ(findNamed<QLineEdit>(page(0), "Port:")->text(), QString::number(port));
  EXPECT_EQ(findNamed<Ipv4Field>(page(1), "IP:")->text(), "127.0.0.2");

  connectFrom(0, "127.0.0.2", "77");
  ASSERT_FALSE(op.shown.empty());
  EXPECT_EQ(op.shown.back().text, "IP is same");
  EXPECT_EQ(findNamed<Ipv4Field>(page(0), "IP:")->text(), "127.0.0.2");
  EXPECT_EQ(findNamed<QLineEdit>(page(0), "Port:")->text(), "77");

  // Disconnect on the first page removes the first device's tab, not the second's.
  window->tabSheet()->select(0);
  page(0)->onDisconnect();
  ASSERT_EQ(window->tabSheet()->count(), 1);
  EXPECT_EQ(window->tabSheet()->tabText(0), "127.0.0.2");
}

TEST_F(WindowTest, PortOutsideTheRangeIsRefusedWithAMessage) {
  make();
  for (const char* bad : {"65536", "-1", "abc", ""}) {
    op.shown.clear();
    connectFrom(0, "127.0.0.1", bad);
    ASSERT_EQ(op.shown.size(), 1u) << bad;
    EXPECT_EQ(op.shown[0].text, "The port must be a number from 0 to 65535.");
  }
  QTest::qWait(50);  // no link may start: a short span
  EXPECT_EQ(window->tabSheet()->tabText(0), "Tarvo Client");
  EXPECT_FALSE(window->slotTable().slot(0).inUse());
}

TEST_F(WindowTest, EngineerModeOnlyForAnExactLoginAndOnlyOnTheNewPage) {
  make();
  connectFrom(0, "127.0.0.1", QString::number(port), "pelnordis", "40719353");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabSheet()->tabText(0) == "127.0.0.1"; }, 3000));
  EXPECT_TRUE(page(0)->engineerMode());
  EXPECT_FALSE(findNamed<QPushButton>(page(0), "Update Shell")->isHidden());
  EXPECT_FALSE(findNamed<QPushButton>(page(0), "SYSTEM TEST")->isHidden());
  connectFrom(0, "127.0.0.2", QString::number(port), "Pelnordis", "40719353");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabSheet()->count() == 2; }, 3000));
  EXPECT_FALSE(page(1)->engineerMode());
  EXPECT_TRUE(findNamed<QPushButton>(page(1), "Load log")->isHidden());
  EXPECT_TRUE(page(0)->engineerMode());  // the page where Connect was pressed keeps its mode
}

TEST_F(WindowTest, LostLinkShowsConnectingAndComesBack) {
  make();
  connectFrom(0, "127.0.0.1", QString::number(port));
  ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(0) == "Connected Device"; }, 3000));
  int before = dev1->requestCounts()[CMD_DEVICE_INFO];
  server.dropConnections();
  ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(0) == "Connecting..."; }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(0) == "Connected Device"; }, 3000));
  // A new opening request went out (the simulator counts it on its own thread).
  EXPECT_TRUE(QTest::qWaitFor([&] { return dev1->requestCounts()[CMD_DEVICE_INFO] > before; }, 3000));
}

TEST_F(WindowTest, ClosingEndsEveryConnectionThread) {
  make();
  connectFrom(0, "127.0.0.1", QString::number(port));
  connectFrom(0, "127.0.0.2", QString::number(port));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->slotTable().slot(1).connected.load() == 1; }, 3000));
  window->close();
  EXPECT_TRUE(window->slotTable().allThreadsEnded());
}

TEST_F(WindowTest, AnUnreachableDeviceKeepsItsStatusTextAndTellsWhyAndSinceWhen) {
  struct Case {
    int lang;
    const char* connecting;
    const char* refused;
    const char* line;  // the second line under the status
  };
  const Case cases[] = {
      {0, "Conectando", "Último intento fallido: conexión rechazada (desde 2026-03-05 07:08:09)",
       "conexión rechazada, desde las 07:08:09"},
      {1, "连接中...", "上次连接失败：连接被拒绝（自 2026-03-05 07:08:09 起）", "连接被拒绝，自 07:08:09 起"},
      {2, "Connecting...", "Last attempt failed: connection refused (since 2026-03-05 07:08:09)",
       "connection refused, since 07:08:09"},
  };
  int address = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    const QString ip = QString("127.0.0.%1").arg(++address);  // nothing listens there yet
    make(c.lang, ip.toStdString());
    page(0)->onConnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabSheet()->tabText(0) == ip; }, 3000));
    auto* status = findNamed<QLabel>(page(0), pickText("Estatus:", "连接状态:", "Status:"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !status->toolTip().isEmpty(); }, 3000));
    EXPECT_EQ(status->text(), QString::fromUtf8(c.connecting));
    EXPECT_EQ(status->toolTip(), plainToolTip(QString::fromUtf8(c.refused)));
    // The reason also stands under the status, which itself stays one line.
    auto* line = page(0)->findChild<QLabel*>("statusReason");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->text(), QString::fromUtf8(c.line));
    // Later failures keep the time of the first one: nothing may change over a few more attempts.
    op.clock.tm_hour = 9;
    QTest::qWait(500);
    EXPECT_EQ(status->toolTip(), plainToolTip(QString::fromUtf8(c.refused)));
    EXPECT_EQ(line->text(), QString::fromUtf8(c.line));
    op.clock.tm_hour = 7;
    // Once the device answers, the hint is gone.
    ASSERT_EQ(server.addDevice(ip.toStdString(), port, dev1), port);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->toolTip().isEmpty(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->isHidden(); }, 3000));
    window->shutdownLinks();
    window.reset();
  }
}

// Every top-level window reaches assistive technology as a window (a frame or a dialog), never as
// a "filler", named by the title it shows; the progress window, which has no title bar, by its name.
TEST_F(WindowTest, EveryTopLevelWindowIsAWindowNamedByItsTitle) {
  QTemporaryDir dir;
  struct Expected {
    const char* what;
    QWidget* window;
    const char* name;
  };
  for (int lang : {1, 2}) {
    SCOPED_TRACE(lang);
    make(lang);
    {
      QWidget* all = window->showAllDevices();
      ArchiveWindow archive(openArchive("sqlite:" + dir.filePath("a.sqlite").toStdString()), 0, window.get());
      CParamSetting settings(window.get());
      CTest test(window.get());
      CProgressBar progress;
      CAboutDlg about(window.get());
      const Expected windows[] = {
          {"main", window.get(), "Tarvo Client"},
          {"all devices", all, lang == 1 ? "全部设备" : "All Devices"},
          {"archive", &archive, lang == 1 ? "记录档案" : "Records Archive"},
          {"settings", &settings, lang == 1 ? "参数设置" : "Parameter Setting"},
          {"system test", &test, lang == 1 ? "系统测试" : "System Test"},
          {"progress", &progress, "progress"},
          {"about", &about, "关于 Tarvo Client"},
      };
      for (const Expected& w : windows) {
        SCOPED_TRACE(w.what);
        w.window->show();
        ASSERT_TRUE(w.window->isWindow());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w.window);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->role() == QAccessible::Window || a->role() == QAccessible::Dialog) << a->role();
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), w.name);
        if (!(w.window->windowFlags() & Qt::FramelessWindowHint)) {
          EXPECT_EQ(a->text(QAccessible::Name), w.window->windowTitle());
        }
        w.window->hide();
      }
    }  // the windows above go before the main window, which is the parent of most
    window->shutdownLinks();
    window.reset();
  }
}

// Enter in the address or the port field presses Connect, as Enter in the password does.
TEST_F(WindowTest, EnterInTheAddressOrPortFieldConnects) {
  make(2, "10.0.0.5");
  CTarvoMainClient* pg = page(0);
  Ipv4Field* ip = findNamed<Ipv4Field>(pg, "IP:");
  struct Case {
    const char* what;
    QLineEdit* field;
    Qt::Key key;
  } cases[] = {{"port, Return", findNamed<QLineEdit>(pg, "Port:"), Qt::Key_Return},
               {"port, Enter", findNamed<QLineEdit>(pg, "Port:"), Qt::Key_Enter},
               {"first octet", ip->octet(0), Qt::Key_Return},
               {"last octet", ip->octet(3), Qt::Key_Enter},
               {"password", findNamed<QLineEdit>(pg, "Password:"), Qt::Key_Return}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.field, nullptr);
    QSignalSpy asked(pg, &CTarvoMainClient::connectRequested);
    QTest::keyClick(c.field, c.key);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked[0][0].toString(), "10.0.0.5");
    EXPECT_EQ(asked[0][1].toInt(), port);
  }
  QSignalSpy asked(pg, &CTarvoMainClient::connectRequested);
  QTest::keyClick(findNamed<QLineEdit>(pg, "Username:"), Qt::Key_A);  // any other key connects nothing
  EXPECT_EQ(asked.count(), 0);
}

// Ctrl+Q closes the main window, from its own keyboard focus.
TEST_F(WindowTest, CtrlQQuits) {
  make();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
  QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
}

// Escape closes the settings window and the archive window; a window that is only another key's
// target stays.
TEST_F(WindowTest, EscapeClosesTheSettingsAndArchiveWindows) {
  QTemporaryDir dir;
  CParamSetting settings;
  ArchiveWindow archive(openArchive("sqlite:" + dir.filePath("a.sqlite").toStdString()), 0);
  struct Case {
    const char* what;
    QWidget* window;
  } cases[] = {{"settings", &settings}, {"archive", &archive}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.window->show();
    c.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
    QWidget* focus = c.window->focusWidget() ? c.window->focusWidget() : c.window;
    QTest::keyClick(focus, Qt::Key_Tab);
    EXPECT_TRUE(c.window->isVisible());
    focus = c.window->focusWidget() ? c.window->focusWidget() : c.window;
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.window->isVisible(); }, 2000));
  }
}

// Alt and the letter opens each menu of the main window; the menus and their entries reach
// assistive technology by their plain captions.
TEST_F(WindowTest, AccessKeysOpenTheMenusWhoseNamesStayPlain) {
  struct Case {
    int lang;
    Qt::Key key;
    const char* name;
    const char* entry;  // an entry's name
  } cases[] = {{2, Qt::Key_V, "View", "All Devices"},      {2, Qt::Key_H, "Help", nullptr},
               {0, Qt::Key_V, "Ver", "Todos los equipos"}, {0, Qt::Key_Y, "Ayuda", nullptr},
               {1, Qt::Key_V, "查看", "全部设备"},         {1, Qt::Key_H, "帮助", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.lang);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QMenu* menu = nullptr;
    for (QAction* a : window->menuBar()->actions()) {
      if (a->menu() &&
          QString(a->text()).remove('&').remove(QRegularExpression("\\(.\\)$")) == QString::fromUtf8(c.name))
        menu = a->menu();
    }
    ASSERT_NE(menu, nullptr);
    // The accessible name the menu bar gives the menu's entry.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->menuBar());
    ASSERT_NE(bar, nullptr);
    bool named = false;
    for (int i = 0; i < bar->childCount(); ++i)
      named |= bar->child(i)->text(QAccessible::Name) == QString::fromUtf8(c.name);
    EXPECT_TRUE(named);
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(focus, c.key, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    if (c.entry) {
      QAccessibleInterface* m = QAccessible::queryAccessibleInterface(menu);
      ASSERT_NE(m, nullptr);
      bool entryNamed = false;
      for (int i = 0; i < m->childCount(); ++i)
        entryNamed |= m->child(i)->text(QAccessible::Name) == QString::fromUtf8(c.entry);
      EXPECT_TRUE(entryNamed);
    }
    menu->close();
    window->shutdownLinks();
    window.reset();
  }
}

// Alt and a letter presses every button of the start page, the settings window and the All
// Devices window, in each language; the name stays the plain caption, a Latin caption keeps its
// text (the key is one of its own letters) and Chinese captions carry the letter after the text,
// as the menus do. A window with more buttons than letters shares a key: Alt and it then moves the
// focus from one of those buttons to the next, clicking none.
TEST_F(WindowTest, AltAndALetterPressEveryButton) {
  for (int lang : {2, 0, 1}) {
    SCOPED_TRACE(lang);
    make(lang);
    window->show();
    CParamSetting settings;
    CAllDevices* all = window->showAllDevices();
    QString menuKeys;
    for (QAction* a : window->menuBar()->actions()) menuKeys += accessKeyOf(a->text());
    struct Case {
      QWidget* top;
      QTabWidget* tabs;  // each page in turn; null for none
    } cases[] = {{window.get(), nullptr}, {&settings, settings.findChild<QTabWidget*>()}, {all, nullptr}};
    for (Case& c : cases) {
      SCOPED_TRACE(c.top->windowTitle().toStdString());
      c.top->show();
      c.top->raise();
      c.top->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(c.top));
      int pressed = 0;
      for (int tab = 0; tab < (c.tabs ? c.tabs->count() : 1); ++tab) {
        if (c.tabs) c.tabs->setCurrentIndex(tab);
        QList<QPushButton*> shown;
        for (QPushButton* b : c.top->findChildren<QPushButton*>())
          if (b->window() == c.top && b->isVisible() && b->isEnabled())
            shown.append(b);  // not engineer or other pages' buttons
        for (QPushButton* b : shown) {
          SCOPED_TRACE(b->text().toStdString());
          QChar k = accessKeyOf(b->text());
          ASSERT_FALSE(k.isNull());
          if (c.top == window.get()) {
            EXPECT_FALSE(menuKeys.contains(k));
          }
          EXPECT_EQ(b->accessibleName(), plainCaption(b->text()));
          EXPECT_FALSE(b->accessibleName().contains('&'));
          EXPECT_TRUE(lang != 1 || b->text().endsWith(QString("(&%1)").arg(k)));
          EXPECT_TRUE(lang == 1 || plainCaption(b->text()) == QString(b->text()).remove('&'));
          QList<QPushButton*> sharing;
          for (QPushButton* o : shown)
            if (accessKeyOf(o->text()) == k) sharing.append(o);
          // The key reaches the button: its click is counted here, not carried out.
          QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
          QSignalSpy clicked(b, &QAbstractButton::clicked);
          QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : c.top;
          QTest::keyClick(focus, static_cast<char>(k.toLower().toLatin1()), Qt::AltModifier);
          if (sharing.size() == 1) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 3000));
          } else {
            EXPECT_TRUE(
                QTest::
                    qWaitFor([&] { return sharing.contains(qobject_cast<QPushButton*>(QApplication::focusWidget())); },
                             3000));
            EXPECT_EQ(clicked.count(), 0);
          }
          ++pressed;
        }
      }
      EXPECT_GE(pressed, 2);
    }
    window->shutdownLinks();
    window.reset();
  }
}

// Every menu entry has a key marked one way: "&File" in the Latin languages, "文件(&F)" in Chinese
// (the languages' own names aside); no letter twice in one menu.
TEST_F(WindowTest, MenusMarkTheirKeysInOneStyle) {
  const QRegularExpression chineseStyle(QString::fromUtf8("\\(&[A-Z]\\)(\\.\\.\\.|…)?$"));
  for (int lang : {0, 1, 2}) {
    SCOPED_TRACE(lang);
    make(lang);
    std::function<void(const QList<QAction*>&, bool)> check = [&](const QList<QAction*>& actions, bool ownNames) {
      QString used;
      for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        SCOPED_TRACE(a->text().toStdString());
        QChar k = accessKeyOf(a->text());
        ASSERT_FALSE(k.isNull());
        EXPECT_FALSE(used.contains(k));
        used += k;
        EXPECT_TRUE(lang != 1 || ownNames || chineseStyle.match(a->text()).hasMatch());
        if (a->menu())
          check(a->menu()->actions(), a->menu()->actions().size() == 3 && a->menu()->actions()[0]->isCheckable());
      }
    };
    check(window->menuBar()->actions(), false);
    window->shutdownLinks();
    window.reset();
  }
}

// F1 opens the manual from the main window; Escape closes it again.
TEST_F(WindowTest, F1OpensTheManual) {
  make();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
  QTest::keyClick(focus, Qt::Key_F1);
  ManualWindow* manual = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (manual = window->findChild<ManualWindow*>()) && manual->isVisible(); }, 3000));
  const QString text = manual->text()->toPlainText();
  for (const char* part : {"tarvo-client(1)", "OPTIONS", "--export-archive FILE", "EXIT STATUS", "tarvo-devsim(1)"})
    EXPECT_TRUE(text.contains(part)) << part;
  EXPECT_FALSE(text.contains("\\f")) << "no roff escape left";
  EXPECT_FALSE(text.contains(".TP")) << "no roff request left";
  manual->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(manual));
  QTest::keyClick(manual->text(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !manual || !manual->isVisible(); }, 2000));
}

// The manual's macros: a term and its description, fonts switched inside an argument and back.
TEST(ManualPage, TermsAndFontsAsTheManualPageSetsThem) {
  std::vector<ManualBlock> b = manualBlocks(
      ".TH TARVO-CLIENT 1 \"2026\"\n.SH OPTIONS\n.TP\n"
      ".BI \\-\\-connect \" ADDRESS\\fR[\\fP:PORT\\fR]\\fP\"\n"
      "Open the device.\nMay be given twice.\n.PP\nQt's own\n.BR \"\\-platform x\" )\nend.\n");
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[0].kind, ManualBlock::Title);
  EXPECT_EQ(b[0].plain(), "tarvo-client(1)");
  EXPECT_EQ(b[1].kind, ManualBlock::Heading);
  EXPECT_EQ(b[1].plain(), "OPTIONS");
  EXPECT_EQ(b[2].kind, ManualBlock::Term);
  ASSERT_EQ(b[2].runs.size(), 5u);
  const std::pair<std::string, int> runs[] = {{"--connect", 1}, {" ADDRESS", 2}, {"[", 0}, {":PORT", 2}, {"]", 0}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(b[2].runs[i].text, runs[i].first);
    EXPECT_EQ(b[2].runs[i].bold, runs[i].second == 1) << i;
    EXPECT_EQ(b[2].runs[i].italic, runs[i].second == 2) << i;
  }
  EXPECT_EQ(b[3].kind, ManualBlock::Description);
  EXPECT_EQ(b[3].plain(), "Open the device. May be given twice.");
  EXPECT_EQ(b[4].kind, ManualBlock::Paragraph);
  EXPECT_EQ(b[4].plain(), "Qt's own -platform x) end.");
}
