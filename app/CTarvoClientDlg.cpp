/*
 * Runs the main window: a menu bar over a tab sheet that holds a start page and the device pages.
 * A connect request from a page goes through openDevice() to the slot table, whose threads answer
 * through addDevicePage() and removeDevicePage(); those hand the work to the UI thread, where the
 * tabs are changed. Pages are held by shared_ptr because the window and a slot's threads both use
 * them. shutdownLinks() must end the threads before the slot table and the feeds are destroyed;
 * closeEvent() and the destructor both call it.
 */
#include "app/CTarvoClientDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMenuBar>
#include <QPointer>
#include <QThread>
#include <chrono>

#include "app/CAboutDlg.h"
#include "app/CTabSheet.h"
#include "app/ClientConfigFile.h"
#include "app/Operator.h"
#include "app/SlotTableAccess.h"
#include "app/Texts.h"
#include "app/UiThread.h"
#include "archive/ArchiveSetup.h"
#include "fleet/CAllDevices.h"
#include "fleet/FleetFeed.h"
#include "livepage/CTarvoMainClient.h"

namespace tarvo {

namespace {

// Pages are shared with their slot's threads; the last owner lets Qt delete the widget on the UI thread.
std::shared_ptr<CTarvoMainClient> sharePage(CTarvoMainClient* page) {
  // A page can also die through its Qt parent; the QPointer then reads null and the deleter below
  // does nothing instead of deleting twice.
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
  // Comes before the first pickText(), which is given three texts and no language.
  setLanguageId(config.languageId);
  if (config.archiveEnabled)
    addImportMenu(menuBar()->addMenu(QString::fromUtf8(pickText("Archivo", "文件", "File"))), this);
  viewMenu_ = menuBar()->addMenu(QString::fromUtf8(pickText("Ver", "查看", "View")));
  QAction* allDevices = viewMenu_->addAction(QString::fromUtf8(pickText("Todos los equipos", "全部设备", "All Devices")));
  connect(allDevices, &QAction::triggered, this, [this] { showAllDevices(); });
  addArchiveMenu(viewMenu_, this);
  QString aboutText = QString::fromUtf8("关于 Tarvo Client(&A)...");
  if (!aboutText.isEmpty()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(pickText("Ayuda", "帮助", "Help")));
    QAction* about = menu->addAction(aboutText);
    connect(about, &QAction::triggered, this, [this] {
      CAboutDlg dlg(this);
      dlg.exec();
    });
  }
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
  // The slots keep bare pointers into feed_, so it must outlive the connection threads.
  for (int i = 0; i < SLOT_COUNT; ++i) slots_->slot(i).watcher = &feed_->sink(i);
  setSlotTable(slots_.get());

  tabs_ = new CTabSheet(this);
  setCentralWidget(tabs_);
  // The start page has no slot: index -1 and a null slot pointer.
  startPage_ = sharePage(new CTarvoMainClient(-1, nullptr));
  wirePage(startPage_.get());
  tabs_->addPage(QString::fromUtf8(pickText("Miral Cliente", "Tarvo Client", "Tarvo Client")), startPage_.get());
  tabs_->showAll();
  // 1280 x 1000 where it fits; on a 1280 x 1024 screen the frame and a panel need room too.
  QSize size(1280, 1000);
  // With 1280 x 1024 available the height becomes min(1000, 1024 - 40) = 984.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(0, 40));
  resize(size);
}

// The All Devices window is deleted by hand: as a Qt child it would go only in the base
// destructor, after the members it refers to.
CTarvoClientDlg::~CTarvoClientDlg() {
  delete allDevices_.data();  // it reads the slot table
  shutdownLinks();
  setSlotTable(nullptr);
}

void CTarvoClientDlg::wirePage(CTarvoMainClient* page) {
  connect(page, &CTarvoMainClient::connectRequested, this, &CTarvoClientDlg::openDevice);
  connect(page, &CTarvoMainClient::disconnectRequested, this, [this](int slot) {
    // The signal names a slot but no tab, so the selected tab is the one removed. With a single
    // tab left the request is ignored and the slot is not released.
    if (tabs_->tabCount() > 1) onRemoveDevicePage(slot, tabs_->currentSelection());
  });
}

std::shared_ptr<CTarvoMainClient> CTarvoClientDlg::makePage(int slot) {
  auto page = sharePage(new CTarvoMainClient(slot, &slots_->slot(slot)));
  wirePage(page.get());
  return page;
}

void CTarvoClientDlg::openDevice(const QString& ipText, int port) {
  // Once shutdown has begun no new slot may be opened, or its thread could miss stopAll().
  if (shutDown_) return;
  auto result = slots_->openDeviceSlot(ipText.toStdString(), static_cast<uint16_t>(port),
                                       [this](int slot) { return makePage(slot); });
  if (result == SlotTable::OpenResult::SameIp) theOperator().info("IP is same", Modality::Window);
}

// Widgets may be touched only on the UI thread, so the connection thread hands the work over.
void CTarvoClientDlg::addDevicePage(int slot) {
  runOnUi([this, slot] { onAddDevicePage(slot); });
}

void CTarvoClientDlg::removeDevicePage(int slot, int tab) {
  runOnUi([this, slot, tab] { onRemoveDevicePage(slot, tab); });
}

CAllDevices* CTarvoClientDlg::showAllDevices() {
  if (!allDevices_) allDevices_ = new CAllDevices(*slots_, *feed_, [this](int slot) { showSlotPage(slot); }, this);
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
    // The request can come from the All Devices window, so this window has to be brought forward
    // too.
    raise();
    activateWindow();
    return;
  }
}

void CTarvoClientDlg::onAddDevicePage(int slot) {
  feed_->reset(slot);  // before the slot's thread reports anything: its thread waits for this call
  DeviceSlot& s = slots_->slot(slot);
  auto* page = dynamic_cast<CTarvoMainClient*>(s.page.get());
  // A slot already told to stop gets no tab.
  if (!page || s.stopFlag.load() == 1) return;
  int index = tabs_->addPage(QString::fromStdString(s.ipText), page);
  tabs_->activatePage(index);
}

void CTarvoClientDlg::onRemoveDevicePage(int slot, int tab) {
  if (QWidget* removed = tabs_->removePage(tab)) {
    removed->setParent(nullptr);  // the page now lives on its shared owners alone
    if (auto* page = qobject_cast<CTarvoMainClient*>(removed)) page->retire();
    // This may destroy the page at once, so `removed` is not used after it.
    if (removed == startPage_.get()) startPage_.reset();
  }
  if (slot >= 0) slots_->releaseSlot(slot);
}

void CTarvoClientDlg::shutdownLinks() {
  if (shutDown_) return;
  // Set before processEvents() runs below: a close or connect request handled there then returns
  // at its first check.
  shutDown_ = true;
  beginUiShutdown();
  slots_->stopAll();
  // Threads may be waiting in a synchronous call: keep serving them (they return at once now).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Each pass handles events for up to about 5 ms and sleeps 2 ms; after 5 s the loop gives up and
  // goes on to joinAll().
  while (!slots_->allThreadsEnded() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  slots_->joinAll();
  // No receive thread is left to submit: what is queued is stored before the feed ends.
  if (archiveFeed() == archive_.get()) setArchiveFeed(nullptr);
  archive_.reset();
}

void CTarvoClientDlg::closeEvent(QCloseEvent* e) {
  shutdownLinks();
  e->accept();
}

}  // namespace tarvo
