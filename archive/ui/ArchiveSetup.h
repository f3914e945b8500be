#pragma once
// The archive's place in the main window: the feed every download goes through and
// the "View" menu entry that opens the archive window.
#include <memory>

#include "app/Config.h"
#include "archive/ArchiveFeed.h"

class QMainWindow;
class QMenu;
class QWidget;

namespace tarvo {

// Null when [Archive] Enabled is 0. Failures are told to the operator on the UI thread.
std::unique_ptr<ArchiveFeed> startArchiveFeed(const AppConfig& config, QMainWindow* window);
// "Records Archive" in the main window's View menu; the window opens over `parent`.
void addArchiveMenu(QMenu* view, QWidget* parent);
// "Import Records…" in the main window's File menu: a record text file into the archive.
void addImportMenu(QMenu* file, QWidget* parent);

}  // namespace tarvo
