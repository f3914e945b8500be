#include "archive/ui/ArchiveSetup.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include "app/ui/AccessKeys.h"
#include "app/ui/ClientConfigFile.h"
#include "app/ui/Operator.h"
#include "app/Texts.h"
#include "archive/ArchiveSpool.h"
#include "archive/ArchiveTexts.h"
#include "archive/ui/ArchiveWindow.h"
#include "archive/RecordImport.h"

namespace tarvo {

namespace {
// Queued, not waited for: the feed goes on with the next download. The text is made on the feed's
// thread and handed over through Qt's event queue, which the thread checker cannot see into.
void handArchiveNoticeToWindow(const QPointer<QMainWindow>& guard, const std::string& text) {
  if (guard)
    QMetaObject::invokeMethod(
        guard, [text] { theOperator().info(text, Modality::Window); }, Qt::QueuedConnection);
}
}  // namespace

std::unique_ptr<ArchiveFeed> startArchiveFeed(const AppConfig& config, QMainWindow* window) {
  if (!config.archiveEnabled) return nullptr;
  QPointer<QMainWindow> guard(window);
  std::string url = config.archiveUrl;
  auto tell = [guard](const std::string& text) { handArchiveNoticeToWindow(guard, text); };
  FeedOptions options;
  try {
    options.spoolFolder = spoolFolderFor(url);
  } catch (const ArchiveError&) {
    options.spoolFolder = spoolFolderFor("");  // an address of no kind: its stores fail and wait beside the default
  }
  auto feed = std::make_unique<ArchiveFeed>([url] { return openArchive(url); },
                                            [tell](const std::string& reason) { tell(archiveNotUpdatedText(reason)); },
                                            options);
  feed->setWaitingNotice([tell](const std::string& devices) { tell(downloadsWaitingText(devices)); });
  feed->setStoredNotice([tell](const ArchiveDevice&, const StoreResult& r) {
    if (r.differing) tell(recordsDifferText(r.differing));
  });
  return feed;
}

// Text files and workbooks both: the import tells them apart by their bytes.
const char* const IMPORT_FILTER = "Record Files (*.txt *.xlsx)|*.txt;*.xlsx|All Files (*.*)|*.*||";

void addImportMenu(QMenu* file, QWidget* parent) {
  QAction* import = file->addAction(QString::fromUtf8(importRecordsText()));
  QObject::connect(import, &QAction::triggered, parent, [] {
    std::optional<std::string> path = theOperator().openFile(IMPORT_FILTER, "");
    if (!path) return;
    try {
      std::unique_ptr<ArchiveStore> store = openArchive(appConfig().archiveUrl);
      ImportResult r = importRecordsFile(*store, *path, "");
      theOperator().info(importedText(r.read, r.stored.added, r.stored.differing), Modality::Window);
    } catch (const ArchiveError& e) {
      theOperator().info(archiveNotUpdatedText(e.what()), Modality::Window);
    }
  });
}

void addArchiveMenu(QMenu* view, QWidget* parent) {
  QAction* open = view->addAction(keyedCaption(QString::fromUtf8(recordsArchiveText()), 'R'));
  QObject::connect(open, &QAction::triggered, parent, [parent] { showArchiveWindow(parent); });
}

}  // namespace tarvo
