#include "archive/ArchiveSetup.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include "app/AccessKeys.h"
#include "app/Operator.h"
#include "app/Texts.h"
#include "archive/ArchiveTexts.h"
#include "archive/ArchiveWindow.h"

namespace tarvo {

std::unique_ptr<ArchiveFeed> startArchiveFeed(const AppConfig& config, QMainWindow* window) {
  if (!config.archiveEnabled) return nullptr;
  QPointer<QMainWindow> guard(window);
  std::string url = config.archiveUrl;
  // The address is captured by value because the feed calls the opener later, on its own thread,
  // when the config reference may be gone.
  return std::make_unique<ArchiveFeed>([url] { return openArchive(url); },
                                       [guard](const std::string& reason) {
                                         // Queued, not waited for: the feed goes on with the next download.
                                         std::string text = archiveNotUpdatedText(reason);
                                         if (guard)
                                           QMetaObject::invokeMethod(guard, [text] {
                                             theOperator().info(text, Modality::Window);
                                           }, Qt::QueuedConnection);
                                       });
}

void addArchiveMenu(QMenu* view, QWidget* parent) {
  QAction* open = view->addAction(keyedCaption(QString::fromUtf8(recordsArchiveText()), 'R'));
  QObject::connect(open, &QAction::triggered, parent, [parent] { showArchiveWindow(parent); });
}

}  // namespace tarvo
