#pragma once
// Access keys (Alt and a letter) on buttons and menus. A Latin caption marks one of its own letters
// ("&Connect"); a Chinese one adds the letter after the text ("登入(&C)"), as Chinese programs do.
// The accessible name stays the plain caption either way.
#include <QString>

class QAbstractButton;
class QWidget;

namespace tarvo {

// `plain` with `key` marked; `key` 0 gives `plain` as it is.
QString keyedCaption(const QString& plain, QChar key);
// The caption without its access key: "&Connect" and "登入(&C)" give "Connect" and "登入".
QString plainCaption(const QString& keyed);
// The letter Alt opens `keyed` with; 0 for none.
QChar accessKeyOf(const QString& keyed);
// The English caption of a button, the letter a Chinese caption takes when it can.
void setEnglishCaption(QAbstractButton* b, const char* english);
// A new caption for a button that keeps the key it was given.
void setKeyedText(QAbstractButton* b, const QString& plain);
// Gives each push button under `window` that has no key yet one of its own, none of the letters in
// `taken` (the menu bar's); a button that finds no free letter keeps its plain caption.
void assignAccessKeys(QWidget* window, const QString& taken = {});

}  // namespace tarvo
