#pragma once
// Views of text from outside the program (device texts, file names, paths,
// configuration values) show it as it is: Qt reads a label, message box or
// tool tip as rich text when it looks like HTML, and an <img> in it would be
// loaded. Every label of the program is made here, so plain is the easy way.
#include <QString>

class QLabel;
class QWidget;

namespace tarvo {

// A label that never reads its text as rich text.
QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr);
// A tool-tip text that shows `text` literally.
QString plainToolTip(const QString& text);

}  // namespace tarvo
