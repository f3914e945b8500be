#include "app/ui/CTarvoClientDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QAction>
#include <QMenuBar>
#include <QShortcut>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <utility>

#include "app/ui/AccessKeys.h"
#include "app/ui/CAboutDlg.h"
#include "app/ui/CTabSheet.h"
#include "app/ui/ManualWindow.h"
#include "app/ui/MenuAccessibility.h"
#include "app/ui/ClientConfigFile.h"
#include "app/ui/Operator.h"
#include "app/ui/SlotTableAccess.h"
#include "app/Texts.h"
#include "app/ui/UiThread.h"
#include "archive/ui/ArchiveSetup.h"
#include "fleet/ui/CAllDevices.h"
#include "fleet/FleetFeed.h"
#include "livepage/ui/CTarvoMainClient.h"

namespace tarvo {

namespace {

// Pages are shared with their slot's threads; the last owner lets Qt delete the widget on the UI thread.
std::shared_ptr<CTarvoMainClient> sharePage(CTarvoMainClient* page) {
  QPointer<CTarvoMainClient> guard(page);
  return std::shared_ptr<CTarvoMainClient>(page, [guard](CTarvoMainClient*) {
    if (!guard) return;
    if (onUiThread()) {
      delete guard.data();
    } else {
      CTarvoMainClient::handedToUiThread();
      guard->deleteLater();
    }
  });
}

}  // namespace

CTarvoClientDlg::CTarvoClientDlg(const AppConfig& config, Timings timings, QWidget* parent) : QMainWindow(parent) {
  resetUiShutdown();
  setLanguageId(config.languageId);
  installMenuAccessibility();
  QMenu* fileMenu = menuBar()->addMenu(QString::fromUtf8(pickText("&Archivo", "文件(&F)", "&File")));
  QAction* reconnect = fileMenu->addAction(QString::fromUtf8(
      pickText("&Reconectar los últimos equipos", "重新连接上次的设备(&R)", "&Reconnect Last Devices")));
  connect(reconnect, &QAction::triggered, this, [this] { reconnectLastDevices(); });
  if (config.archiveEnabled) {
    fileMenu->addSeparator();
    addImportMenu(fileMenu, this);
  }
  viewMenu_ = menuBar()->addMenu(QString::fromUtf8(pickText("&Ver", "查看(&V)", "&View")));
  QAction* allDevices =
      viewMenu_->addAction(QString::fromUtf8(pickText("&Todos los equipos", "全部设备(&A)", "&All Devices")));
  connect(allDevices, &QAction::triggered, this, [this] { showAllDevices(); });
  addArchiveMenu(viewMenu_, this);
  // Each language by its own name, in every language, so it can be found without reading the current one.
  QMenu* language = new QMenu(QString::fromUtf8(pickText("&Idioma", "语言(&L)", "&Language")), viewMenu_);
  languages_ = new QActionGroup(this);
  const int current = config.languageId == 0 || config.languageId == 2 ? config.languageId : 1;
  for (auto [id, name] : {std::pair{0, "E&spañol"}, std::pair{1, "中文(&Z)"}, std::pair{2, "&English"}}) {
    QAction* a = language->addAction(QString::fromUtf8(name));
    a->setCheckable(true);
    a->setChecked(id == current);
    a->setData(id);
    languages_->addAction(a);
    connect(a, &QAction::triggered, this, [this, id = id] { chooseLanguage(id); });
  }
  // First in View, apart from the windows that look across the devices.
  viewMenu_->insertSeparator(viewMenu_->actions().value(0));
  viewMenu_->insertMenu(viewMenu_->actions().value(0), language);
  QString aboutText = QString::fromUtf8("关于 Tarvo Client(&A)...");
  if (!aboutText.isEmpty()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(pickText("A&yuda", "帮助(&H)", "&Help")));
    // F1 from any of the program's windows, as in other desktop programs.
    QAction* manual = menu->addAction(QString::fromUtf8(pickText("&Manual", "使用手册(&M)", "&Manual")));
    manual->setShortcut(QKeySequence(Qt::Key_F1));
    manual->setShortcutContext(Qt::ApplicationShortcut);
    connect(manual, &QAction::triggered, this, [this] { showManual(); });
    QAction* about = menu->addAction(aboutText);
    // Its fixed text, access key and all, is its caption: named as it reads, without the ampersand.
    setMenuEntryName(about, QString(aboutText).remove('&'));
    connect(about, &QAction::triggered, this, [this] {
      CAboutDlg dlg(this);
      dlg.exec();
    });
  }
  // Ctrl+Q from any of the program's windows; All Devices asks first while its downloads run.
  auto* quit = new QAction(this);
  // Ctrl+Q whatever the desktop's theme names for quitting (some name nothing).
  QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
  if (!quitKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q))) quitKeys.prepend(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setShortcuts(quitKeys);
  quit->setShortcutContext(Qt::ApplicationShortcut);
  connect(quit, &QAction::triggered, this, &CTarvoClientDlg::quitAsked);
  addAction(quit);
  setWindowIcon(QApplication::windowIcon());  // every size of the icon, set by main()
  setAppConfig(config);
  setLanguageId(config.languageId);
  archive_ = startArchiveFeed(config, this);
  setArchiveFeed(archive_.get());
  LoginValues& login = loginValues();
  login.lastPort = config.port;
  login.lastIpText = config.ipText;
  setWindowTitle(QString::fromUtf8(pickText("Miral Cliente", "Tarvo Client", "Tarvo Client")));
  feed_ = std::make_unique<FleetFeed>();
  slots_ = std::make_unique<SlotTable>(*this, timings);
  slots_->setReadIdentity(archive_ != nullptr);
  for (int i = 0; i < SLOT_COUNT; ++i) slots_->slot(i).watcher = &feed_->sink(i);
  setSlotTable(slots_.get());

  tabs_ = new CTabSheet(this);
  setCentralWidget(tabs_);
  startPage_ = sharePage(new CTarvoMainClient(-1, nullptr));
  wirePage(startPage_.get());
  tabs_->addPage(QString::fromUtf8(pickText("Miral Cliente", "Tarvo Client", "Tarvo Client")), startPage_.get());
  tabs_->showAll();
  // 1280 x 1000 where it fits; on a 1280 x 1024 screen the frame and a panel need room too.
  QSize size(1280, 1000);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(0, 40));
  resize(size);
}

CTarvoClientDlg::~CTarvoClientDlg() {
  delete allDevices_.data();  // it reads the slot table
  shutdownLinks();
  setSlotTable(nullptr);
}

void CTarvoClientDlg::wirePage(CTarvoMainClient* page) {
  // The page's buttons share the window with the menus: no letter twice.
  QString menuKeys;
  for (QAction* a : menuBar()->actions()) menuKeys += accessKeyOf(a->text());
  assignAccessKeys(page, menuKeys);
  connect(page, &CTarvoMainClient::connectRequested, this,
          [this, page](const QString& ipText, int port) { openDevice(ipText, port, page); });
  connect(page, &CTarvoMainClient::disconnectRequested, this, [this](int slot) {
    if (tabs_->tabCount() > 1) onRemoveDevicePage(slot, tabs_->currentSelection());
  });
}

std::shared_ptr<CTarvoMainClient> CTarvoClientDlg::makePage(int slot) {
  auto page = sharePage(new CTarvoMainClient(slot, &slots_->slot(slot)));
  wirePage(page.get());
  return page;
}

void CTarvoClientDlg::openDevice(const QString& ipText, int port, CTarvoMainClient* askedBy) {
  if (shutDown_) return;
  int opened = -1;
  auto result = slots_->openDeviceSlot(ipText.toStdString(), static_cast<uint16_t>(port), [this, &opened](int slot) {
    opened = slot;
    return makePage(slot);
  });
  if (result == SlotTable::OpenResult::SameIp) theOperator().info("IP is same", Modality::Window);
  // The new slot's thread asks for its tab through the event loop, so this is noted before that.
  if (result == SlotTable::OpenResult::Opened && opened >= 0) askedBy_[opened] = askedBy;
  if (result == SlotTable::OpenResult::Opened && state_) state_->deviceOpened({ipText.toStdString(), port});
}

void CTarvoClientDlg::openDevices(const std::vector<DeviceAddress>& devices) {
  std::vector<DeviceAddress> done;
  for (const DeviceAddress& d : devices) {
    bool open = std::any_of(done.begin(), done.end(), [&](const DeviceAddress& o) { return o.ipText == d.ipText; });
    for (int i = 0; i < SLOT_COUNT && !open; ++i) open = slots_->slot(i).inUse() && slots_->slot(i).ipText == d.ipText;
    if (open) continue;
    done.push_back(d);
    // What Connect on the start page leaves behind: the address offered next, no login.
    LoginValues& login = loginValues();
    login.lastIpText = d.ipText;
    login.lastPort = d.port;
    login.lastUserName.clear();
    login.lastPassword.clear();
    openDevice(QString::fromStdString(d.ipText), d.port);
  }
}

void CTarvoClientDlg::reconnectLastDevices() {
  if (!state_ || state_->lastDevices().empty()) {
    theOperator().info(pickText("No se recuerda ningún equipo de la última sesión.", "没有记住上次运行的设备。",
                                "No devices are remembered from the last run."),
                       Modality::Window);
    return;
  }
  openDevices(state_->lastDevices());
}

void CTarvoClientDlg::setUserState(UserState* state) {
  state_ = state;
  if (state_ && !state_->windowGeometry().isEmpty()) restoreGeometry(state_->windowGeometry());
}

void CTarvoClientDlg::chooseLanguage(int chosen) {
  const int running = languageId() == 0 || languageId() == 2 ? languageId() : 1;
  std::string failed = saveUserLanguage(chosen);
  if (!failed.empty()) {
    theOperator().info(format(pickText("No se pudo guardar el idioma: %s", "无法保存语言:%s",
                                       "The language could not be saved: %s"),
                              failed.c_str()),
                       Modality::Window);
    for (QAction* a : languages_->actions()) a->setChecked(a->data().toInt() == running);
    return;
  }
  // A file read before the user's still decides: saying so beats a restart that changes nothing.
  std::string before = languageSetBefore(clientConfigCandidates(), userClientConfigPath());
  if (!before.empty()) {
    theOperator().info(format(pickText("El idioma se guardó, pero %s también lo fija y se lee antes: "
                                       "quite allí Lang para usar el elegido.",
                                       "语言已保存,但 %s 也设置了语言并且先被读取:请删除其中的 Lang 以使用所选语言。",
                                       "The language was saved, but %s sets it too and is read first: "
                                       "remove Lang there to use the one chosen."),
                              before.c_str()),
                       Modality::Window);
    return;
  }
  if (chosen == running) return;
  if (!theOperator()
           .question(pickText("Idioma", "语言", "Language"),
                     pickText("El nuevo idioma se usará cuando el cliente se inicie de nuevo. ¿Reiniciar ahora?",
                              "新语言将在客户端重新启动后使用。现在重新启动吗?",
                              "The new language is used once the client starts again. Restart now?"),
                     Modality::Window))
    return;
  restart_ = true;
  if (!close()) restart_ = false;
}

void CTarvoClientDlg::addDevicePage(int slot) {
  runOnUi([this, slot] { onAddDevicePage(slot); });
}

void CTarvoClientDlg::removeDevicePage(int slot, int tab) {
  runOnUi([this, slot, tab] { onRemoveDevicePage(slot, tab); });
}

CAllDevices* CTarvoClientDlg::showAllDevices() {
  if (!allDevices_)
    allDevices_ = new CAllDevices(
        *slots_, *feed_, [this](int slot) { showSlotPage(slot); }, this);
  allDevices_->show();
  allDevices_->raise();
  allDevices_->activateWindow();
  return allDevices_;
}

void CTarvoClientDlg::showSlotPage(int slot) {
  if (slot < 0 || slot >= SLOT_COUNT) return;
  // By the tab's title, the slot's address: the slot's page pointer belongs to its threads.
  const DeviceSlot& s = slots_->slot(slot);
  if (!s.inUse()) return;
  const QString title = QString::fromStdString(s.ipText);
  for (int i = 0; i < tabs_->tabCount(); ++i) {
    if (tabs_->tabText(i) != title) continue;
    tabs_->select(i);
    raise();
    activateWindow();
    return;
  }
}

void CTarvoClientDlg::onAddDevicePage(int slot) {
  feed_->reset(slot);  // before the slot's thread reports anything: its thread waits for this call
  DeviceSlot& s = slots_->slot(slot);
  auto* page = dynamic_cast<CTarvoMainClient*>(s.page.get());
  QPointer<CTarvoMainClient> askedBy = std::exchange(askedBy_[slot], nullptr);
  if (!page || s.stopFlag.load() == 1) return;
  int index = tabs_->addPage(QString::fromStdString(s.ipText), page);
  tabs_->activatePage(index);
  // The page where Connect was pressed held the new address only to dial it; its Disconnect
  // still acts on its own device, so its fields show that device again.
  if (askedBy) askedBy->showOwnDevice();
}

void CTarvoClientDlg::onRemoveDevicePage(int slot, int tab) {
  if (QWidget* removed = tabs_->removePage(tab)) {
    removed->setParent(nullptr);  // the page now lives on its shared owners alone
    if (auto* page = qobject_cast<CTarvoMainClient*>(removed)) page->retire();
    if (removed == startPage_.get()) startPage_.reset();
  }
  if (slot >= 0) slots_->releaseSlot(slot);
}

void CTarvoClientDlg::shutdownLinks() {
  if (shutDown_) return;
  shutDown_ = true;
  beginUiShutdown();
  slots_->stopAll();
  // Threads may be waiting in a synchronous call: keep serving them (they return at once now).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!slots_->allThreadsEnded() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  slots_->joinAll();
  // No receive thread is left to submit: what is queued is stored before the feed ends.
  if (archiveFeed() == archive_.get()) setArchiveFeed(nullptr);
  archive_.reset();
}

ManualWindow* CTarvoClientDlg::showManual() {
  if (!manual_) {
    manual_ = new ManualWindow(this);
    manual_->setWindowFlag(Qt::Window);
    manual_->setAttribute(Qt::WA_DeleteOnClose);
  }
  manual_->show();
  manual_->raise();
  manual_->activateWindow();
  return manual_;
}

void CTarvoClientDlg::quitAsked() {
  if (allDevices_ && allDevices_->isVisible() && !allDevices_->close()) return;  // kept open: its downloads go on
  close();
}

void CTarvoClientDlg::closeEvent(QCloseEvent* e) {
  if (state_) state_->setWindowGeometry(saveGeometry());
  shutdownLinks();
  e->accept();
}

}  // namespace tarvo
