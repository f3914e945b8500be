#pragma once
// Menu entries reach assistive technology by their plain captions: "查看(&V)" is "查看", as
// "&View" is "View". Installed once, before the first window.
#include <QString>

class QAction;

namespace tarvo {

void installMenuAccessibility();
// An entry whose caption is given as it stands is named by it: `name` instead of the plain caption.
void setMenuEntryName(QAction* action, const QString& name);

}  // namespace tarvo
